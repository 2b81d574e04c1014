// qel-studentd: the student daemon. Owns the daemon's bus name on the bus chosen at build time and
// runs until SIGTERM or SIGINT, or until it loses the name.
#include <glib-unix.h>
#include <signal.h>

#include <cstdio>
#include <memory>

#include "DaemonOptions.h"
#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "StudentDaemon.h"

namespace {

// State shared by the bus and signal callbacks. Fail sets exitCode, which main returns.
struct Run {
  GMainLoop* loop = nullptr;
  std::unique_ptr<StudentDaemon::StudentDaemon> daemon;
  int exitCode = 0;
};

// Writes to both the log and stderr, then ends the main loop.
void Fail(Run* run, const std::string& why) {
  LibQELData::CQELLog::WriteLine("qel-studentd: " + why, LibQELData::QEL_LOG_FAILURE, "", false);
  std::fprintf(stderr, "qel-studentd: %s\n", why.c_str());
  run->exitCode = 1;
  g_main_loop_quit(run->loop);
}

void BusAcquiredStatic(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (run == nullptr) {
    return;
  }
  // Exporting happens on the connection as soon as it exists; if it fails, the daemon stops with
  // exit code 1.
  if (!run->daemon->Export(connection)) {
    Fail(run, "cannot export the daemon's object");
  }
}

void NameLostStatic(GDBusConnection* connection, const gchar* name, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (run == nullptr) {
    return;
  }
  // A null connection means the bus could not be reached at all, not that the name was lost.
  Fail(run, std::string(connection == nullptr ? "cannot connect to the bus for "
                                              : "lost or could not own the name ") +
                name);
}

gboolean QuitStatic(gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (run != nullptr) {
    g_main_loop_quit(run->loop);
  }
  // Keeping the source means a second signal also just quits the loop.
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  StudentDaemon::DaemonOptions options;
  if (!StudentDaemon::ParseDaemonOptions(argc, argv, options)) {
    // Exit code 2 for bad options, before the loop, the daemon or the bus exist.
    return 2;
  }
  // A program that vanishes while a signal is being written must not end the daemon.
  signal(SIGPIPE, SIG_IGN);

  Run run;
  run.loop = g_main_loop_new(nullptr, FALSE);
  // The daemon must exist before the name is owned, because BusAcquiredStatic uses it.
  run.daemon = std::make_unique<StudentDaemon::StudentDaemon>(options);
  g_unix_signal_add(SIGTERM, QuitStatic, &run);
  g_unix_signal_add(SIGINT, QuitStatic, &run);
  guint owner = g_bus_own_name(QELStudentProtocol::STUDENT_BUS_TYPE,
                               QELStudentProtocol::STUDENT_BUS_NAME, G_BUS_NAME_OWNER_FLAGS_NONE,
                               BusAcquiredStatic, nullptr, NameLostStatic, &run, nullptr);
  LibQELData::CQELLog::WriteLine("qel-studentd: started with settings in " + options.configDir,
                                 LibQELData::QEL_LOG_INFO, "", false);
  g_main_loop_run(run.loop);
  // The name is released before the daemon is destroyed, so no bus callback reaches a daemon that
  // is gone.
  g_bus_unown_name(owner);
  run.daemon.reset();
  g_main_loop_unref(run.loop);
  return run.exitCode;
}
