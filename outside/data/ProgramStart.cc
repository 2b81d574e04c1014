// Starting programs: by path, without a shell and without arguments; the environment is
// inherited and the descriptors beyond stderr are closed in the child by GLib.
#include <sys/wait.h>

#include <glib.h>

#include "QELDataTools.h"
#include "QELLog.h"

namespace LibQELData {
namespace {

void LogFailure(const std::string& text) {
  CQELLog::WriteLine(text, QEL_LOG_FAILURE, "LibQELData", false);
}

std::string Consume(GError*& error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

}  // namespace

int CQELDataTools::StartupProgramBlocked(const std::string& path) {
  if (path.empty()) {
    LogFailure("StartupProgramBlocked: empty path");
    return -1;
  }
  gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr,
                    &status, &error)) {
    LogFailure("StartupProgramBlocked " + path + ": " + Consume(error));
    return -1;
  }
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  // Killed by a signal: reported as a shell would, above every exit status.
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  LogFailure("StartupProgramBlocked " + path + ": ended by signal " + std::to_string(signal));
  return 128 + signal;
}

int CQELDataTools::StartupProgramAsynchronism(const std::string& path) {
  if (path.empty()) {
    LogFailure("StartupProgramAsynchronism: empty path");
    return -1;
  }
  gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD and without a pid wanted, GLib starts the program through
  // an intermediate child that it reaps at once, so no zombie is left even without a main loop.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &error)) {
    LogFailure("StartupProgramAsynchronism " + path + ": " + Consume(error));
    return -1;
  }
  return 0;
}

}  // namespace LibQELData
