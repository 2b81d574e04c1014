// The lock screen's delay: from the daemon's state change (the control tool's SetLockStatus, sent
// just after the clock starts) to the cover drawn on the screen, and from the unlock to the screen
// as it was before, as the X server shows it (pixels read with XGetImage, every 0.5 ms). 50 of
// each; prints the median and the worst. Starts the staged daemon as root on a bus set up like
// the system bus (the stock policy and the installed policy file), and Lockveil as a student (the
// account "daemon"); run it as root inside scripts/session.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "QELStudentProtocol.h"
#include "other_user.h"
#include "private_bus.h"

namespace P = QELStudentProtocol;

namespace {

const int kRounds = 50;
const unsigned long kCover = 0x1f4a7a;  // the Blue theme's lock-screen colour
const gint64 kGiveUpUs = 10 * G_USEC_PER_SEC;
const char* const kStudentUid = "1";  // the account "daemon": the bus knows it

struct Probe {
  Display* display;
  Window root;
  int width;
  int height;
};

// The pixels that tell the states apart: a corner, and the middle where the text is drawn.
std::vector<unsigned long> Read(const Probe& probe) {
  std::vector<unsigned long> pixels;
  const int w = probe.width / 2;
  const int h = probe.height / 2;
  XImage* middle = XGetImage(probe.display, probe.root, probe.width / 4, probe.height / 4, w, h,
                             AllPlanes, ZPixmap);
  XImage* corner = XGetImage(probe.display, probe.root, 2, 2, 1, 1, AllPlanes, ZPixmap);
  if (middle == nullptr || corner == nullptr) {
    return pixels;
  }
  pixels.push_back(XGetPixel(corner, 0, 0) & 0xffffff);
  for (int y = 0; y < h; y += 2) {
    for (int x = 0; x < w; x += 2) {
      pixels.push_back(XGetPixel(middle, x, y) & 0xffffff);
    }
  }
  XDestroyImage(middle);
  XDestroyImage(corner);
  return pixels;
}

// The cover is up and drawn: its colour in the corner, and text in the middle.
bool Covered(const std::vector<unsigned long>& pixels) {
  if (pixels.empty() || pixels[0] != kCover) {
    return false;
  }
  size_t drawn = 0;
  for (size_t i = 1; i < pixels.size(); ++i) {
    drawn += pixels[i] != kCover;
  }
  return drawn > 200;
}

bool Control(GDBusConnection* bus, const char* method, GVariant* params, const char* type,
             GVariant** out = nullptr) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH,
                                                P::CONTROL_INTERFACE, method, params,
                                                G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE,
                                                5000, nullptr, &error);
  if (reply == nullptr) {
    std::fprintf(stderr, "lock_screen_bench: %s: %s\n", method, error->message);
    g_error_free(error);
    return false;
  }
  if (out != nullptr) {
    *out = reply;
  } else {
    g_variant_unref(reply);
  }
  return true;
}

size_t Clients(GDBusConnection* bus) {
  GVariant* reply = nullptr;
  if (!Control(bus, "ListClients", g_variant_new("()"), "(a(so))", &reply)) {
    return 0;
  }
  GVariant* list = g_variant_get_child_value(reply, 0);
  const size_t count = g_variant_n_children(list);
  g_variant_unref(list);
  g_variant_unref(reply);
  return count;
}

bool DaemonAnswers(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH, P::STUDENT_INTERFACE, "GetLockStatus",
      nullptr, G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (reply == nullptr) {
    return false;
  }
  g_variant_unref(reply);
  return true;
}

// Sets the state and waits until the screen shows it; the delay in ms, or -1.
double Measure(GDBusConnection* bus, const Probe& probe, bool lock,
               const std::vector<unsigned long>& before) {
  const gint64 start = g_get_monotonic_time();
  if (!Control(bus, "SetLockStatus", g_variant_new("(b)", lock), "(i)")) {
    return -1;
  }
  for (;;) {
    const std::vector<unsigned long> now = Read(probe);
    if (lock ? Covered(now) : now == before) {
      return (g_get_monotonic_time() - start) / 1000.0;
    }
    if (g_get_monotonic_time() - start > kGiveUpUs) {
      return -1;
    }
    g_usleep(500);
  }
}

void Print(const char* what, std::vector<double> delays) {
  std::sort(delays.begin(), delays.end());
  std::printf("%s: median %.1f ms, worst %.1f ms (%zu changes)\n", what,
              delays[delays.size() / 2], delays.back(), delays.size());
}

GPid Spawn(const std::vector<std::string>& args) {
  std::vector<const gchar*> argv;
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  GPid pid = 0;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                     nullptr, nullptr, &pid, nullptr)) {
    return 0;
  }
  return pid;
}

void End(GPid pid) {
  if (pid == 0) {
    return;
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main() {
  Probe probe{XOpenDisplay(nullptr), 0, 0, 0};
  if (probe.display == nullptr) {
    std::fprintf(stderr, "lock_screen_bench needs an X display (run it inside scripts/session)\n");
    return 1;
  }
  probe.root = DefaultRootWindow(probe.display);
  probe.width = DisplayWidth(probe.display, DefaultScreen(probe.display));
  probe.height = DisplayHeight(probe.display, DefaultScreen(probe.display));
  QelTest::PrivateBus studentBus;
  if (!studentBus.StartAsStudentBus()) {
    return 1;
  }
  GDBusConnection* bus = g_bus_get_sync(P::STUDENT_BUS_TYPE, nullptr, nullptr);
  if (bus == nullptr) {
    std::fprintf(stderr, "lock_screen_bench cannot reach its bus\n");
    return 1;
  }
  char pattern[] = "/tmp/lock-screen-bench-XXXXXX";
  const std::string configDir = std::string(mkdtemp(pattern)) + "/";
  GPid daemon = Spawn({QEL_ROOT "/usr/sbin/qel-studentd", "--config-dir", configDir});
  const gint64 deadline = g_get_monotonic_time() + kGiveUpUs;
  while (daemon != 0 && !DaemonAnswers(bus) && g_get_monotonic_time() < deadline) {
    g_usleep(50000);
  }
  // Lockveil is ready once it has registered for the daemon's notices.
  GPid lockScreen =
      daemon != 0
          ? Spawn(QelTest::AsOtherUser(kStudentUid, {"HOME=/nonexistent"},
                                       {QEL_ROOT "/usr/bin/QEL/Lockveil"}))
          : 0;
  while (lockScreen != 0 && Clients(bus) == 0 && g_get_monotonic_time() < deadline) {
    g_usleep(50000);
  }
  int status = 1;
  if (lockScreen != 0 && Clients(bus) == 1) {
    const std::vector<unsigned long> before = Read(probe);
    std::vector<double> locks, unlocks;
    for (int i = 0; i < kRounds; ++i) {
      const double locked = Measure(bus, probe, true, before);
      const double unlocked = locked < 0 ? -1 : Measure(bus, probe, false, before);
      if (locked < 0 || unlocked < 0) {
        break;
      }
      locks.push_back(locked);
      unlocks.push_back(unlocked);
    }
    if (locks.size() == kRounds) {
      Print("state change to the cover drawn", locks);
      Print("unlock to the screen as before", unlocks);
      status = 0;
    } else {
      std::fprintf(stderr, "lock_screen_bench: the screen did not follow after %zu rounds\n",
                   locks.size());
    }
  } else {
    std::fprintf(stderr, "lock_screen_bench: the daemon or Lockveil did not start (build and "
                         "stage first; is another Lockveil of this user running?)\n");
  }
  End(lockScreen);
  End(daemon);
  g_object_unref(bus);
  XCloseDisplay(probe.display);
  g_rmdir(configDir.c_str());
  return status;
}
