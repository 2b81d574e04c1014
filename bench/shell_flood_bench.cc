// Shell under a flood of change notifications: 1,000 OnMessage(0, "Pinwell") as fast as the
// daemon relays them (through its control interface, so no user's quota slows them), with a lock
// notification in the middle. Prints the rebuilds the shell performed, how late the lock reached
// the tray icon, and the longest time the shell's main loop did not run (the window did not
// answer). Starts the staged daemon as root on a bus set up like the system bus (the stock policy
// and the installed policy file); run it as root inside scripts/session.
#include <gtk/gtk.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "LibQELDataCommon.h"
#include "LumadeckWindow.h"
#include "QELStudentProtocol.h"
#include "daemon_control.h"
#include "ipc_daemon.h"
#include "private_bus.h"

using namespace LibQELData;
using DaemonControl::Emit;
using QelTest::StudentDaemonNameHasOwner;

namespace {

const int kMessages = 1000;

std::atomic<gint64> g_lockSeenUs{0};
gint64 g_lastTickUs = 0;
gint64 g_longestGapUs = 0;
std::atomic<int> g_rebuilds{0};

// Every message the benchmark sends is one the shell rebuilds for; a rebuild keeps what did not
// change, so the window's tree does not show it, and the delivered messages are counted instead.
class CountingShell : public LumadeckWindow {
 public:
  void OnMessage(int MessageID, std::string Message) override {
    LumadeckWindow::OnMessage(MessageID, Message);
    ++g_rebuilds;
  }
};

void LockShown(GObject*, GParamSpec*, gpointer) {
  gint64 expected = 0;
  g_lockSeenUs.compare_exchange_strong(expected, g_get_monotonic_time());
}

gboolean Tick(gpointer) {
  const gint64 now = g_get_monotonic_time();
  if (g_lastTickUs != 0 && now - g_lastTickUs > g_longestGapUs) {
    g_longestGapUs = now - g_lastTickUs;
  }
  g_lastTickUs = now;
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  gdk_threads_init();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "shell_flood_bench needs an X display (run it inside scripts/session)\n");
    return 1;
  }
  QelTest::PrivateBus studentBus;
  if (!studentBus.StartAsStudentBus()) {
    return 1;
  }
  GDBusConnection* bus = g_bus_get_sync(QELStudentProtocol::STUDENT_BUS_TYPE, nullptr, nullptr);
  if (bus == nullptr) {
    std::fprintf(stderr, "shell_flood_bench cannot reach its bus\n");
    return 1;
  }
  char pattern[] = "/tmp/shell-flood-XXXXXX";
  const std::string configDir = std::string(mkdtemp(pattern)) + "/";
  const std::string daemon = QEL_ROOT "/usr/sbin/qel-studentd";
  const gchar* argv[] = {daemon.c_str(), "--config-dir", configDir.c_str(), nullptr};
  GPid daemonPid = 0;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                     nullptr, nullptr, &daemonPid, nullptr)) {
    std::fprintf(stderr, "cannot start %s (build and stage first)\n", daemon.c_str());
    return 1;
  }
  while (!StudentDaemonNameHasOwner(bus)) {
    g_usleep(50000);
  }

  gdk_threads_enter();
  {
    // Not deleted: the process ends right after the figures.
    LumadeckWindow& shell = *new CountingShell();
    shell.CreateTopLevelWindow();
    shell.InitGtkWidget();
    gtk_widget_show(shell.GetWindow());
    shell.InitStatusIcon();
    g_signal_connect(shell.GetTrayIcon(), "notify::pixbuf", G_CALLBACK(LockShown), nullptr);
    shell.GetIPC()->RegisterCallBack(&shell);
    gdk_threads_add_timeout(5, Tick, nullptr);
    // One rebuild alone, for scale.
    const gint64 single = g_get_monotonic_time();
    shell.ReInitGtkWidget();
    const double singleMs = (g_get_monotonic_time() - single) / 1000.0;
    g_rebuilds = 0;

    gint64 lockSentUs = 0;
    gint64 floodEndUs = 0;
    std::atomic<bool> done{false};
    std::thread flood([&] {
      for (int i = 0; i < kMessages; ++i) {
        if (i == kMessages / 2) {
          lockSentUs = g_get_monotonic_time();
          Emit(bus, "EmitLockStatusChanged", g_variant_new("(b)", TRUE));
        }
        Emit(bus, "EmitMessage", g_variant_new("(is)", 0, "Pinwell"));
      }
      floodEndUs = g_get_monotonic_time();
      done = true;
    });
    const gint64 start = g_get_monotonic_time();
    // Until the flood is over and the shell has had two quiet seconds.
    int lastCount = -1;
    gint64 quietSince = 0;
    // The main loop runs without the GDK lock, as in gtk_main: its sources take it themselves.
    // GTK's own gtk_events_pending and gtk_main_iteration expect the lock held (called without
    // it, this loop and the shell's IPC thread stopped each other); the context's own iteration
    // lets every source take the lock itself.
    gdk_threads_leave();
    while (true) {
      g_usleep(2000);
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      const gint64 now = g_get_monotonic_time();
      if (g_rebuilds != lastCount) {
        lastCount = g_rebuilds;
        quietSince = now;
      }
      if (done && now - quietSince > 2000000) {
        break;
      }
    }
    flood.join();
    const gint64 lockSeen = g_lockSeenUs.load();
    std::printf("Shell under %d change notifications (OnMessage 0 Pinwell) and one lock\n",
                kMessages);
    std::printf("  one rebuild alone            %8.1f ms\n", singleMs);
    std::printf("  flood sent in                %8.1f ms\n", (floodEndUs - start) / 1000.0);
    std::printf("  rebuilds performed           %8d\n", g_rebuilds.load());
    if (lockSeen != 0) {
      std::printf("  lock notice delay            %8.1f ms\n", (lockSeen - lockSentUs) / 1000.0);
    } else {
      std::printf("  lock notice delay            never arrived\n");
    }
    std::printf("  longest unanswered interval  %8.1f ms\n", g_longestGapUs / 1000.0);
    std::fflush(stdout);
  }
  kill(daemonPid, SIGTERM);
  waitpid(daemonPid, nullptr, 0);
  g_object_unref(bus);
  return 0;
}
