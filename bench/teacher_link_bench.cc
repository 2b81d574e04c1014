// The teacher link and the class window under load, over loopback: a real qel-teacherd, and the
// Classroom load generator (teacher/tests/classroom.h) with real student links (TLS against the
// school's authority, D-Bus over it, Hello, the student's object answering the teacher), which
// runs in a thread of its own.
//
//   teacher_link_bench [LINKS]        (default 250; the window part needs an X display)
//
// Prints: the time to set up a link (TCP, TLS, D-Bus authentication, Hello) for 50 links one
// after another, median and worst; with LINKS links up, the time from "qel-teacher lock on" to
// each student receiving its lock, median and 99th percentile; the service's resident memory per
// link; its CPU time over 10 s of idling with every link up. With a display, also the class
// window's longest main-loop stall while the LINKS students connect and while its own lock-all
// runs (the window in this process, its main loop ticking every 2 ms), and the resident memory
// of a real qel-teacher-class process before and with the LINKS students listed.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ClassList.h"
#include "ClassWindow.h"
#include "classroom.h"
#include "teacher_process.h"

using TeacherTest::Classroom;

namespace {

gint64 Now() { return g_get_monotonic_time(); }

void Turn(const std::function<bool()>& until, gint64 timeoutUs) {
  const gint64 end = Now() + timeoutUs;
  while (!until() && Now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) {
      g_usleep(200);
    }
  }
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) {
    return -1;
  }
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[index];
}

// VmRSS in KiB and utime+stime in clock ticks of a process.
long RssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) {
      utime = std::stol(field);
    }
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

pid_t PidOf(GSubprocess* process) { return pid_t(atoi(g_subprocess_get_identifier(process))); }

// The longest time the main loop did not get round to a 2 ms tick, since the last Reset.
class StallMeter {
 public:
  StallMeter() { m_uSource = g_timeout_add_full(G_PRIORITY_DEFAULT, 2, TickStatic, this, nullptr); }
  ~StallMeter() { g_source_remove(m_uSource); }
  void Reset() {
    m_last = Now();
    m_longest = 0;
  }
  double LongestMs() const { return double(m_longest) / 1000.0; }

 private:
  static gboolean TickStatic(gpointer data) {
    auto* self = static_cast<StallMeter*>(data);
    const gint64 now = Now();
    if (self->m_last != 0) {
      self->m_longest = std::max(self->m_longest, now - self->m_last);
    }
    self->m_last = now;
    return G_SOURCE_CONTINUE;
  }
  guint m_uSource;
  gint64 m_last = 0;
  gint64 m_longest = 0;
};

size_t Rows(GtkWidget* view) {
  return size_t(
      gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), nullptr));
}

GtkWidget* FindNamed(GtkWidget* root, const char* name) {
  if (g_strcmp0(gtk_widget_get_name(root), name) == 0) {
    return root;
  }
  if (!GTK_IS_CONTAINER(root)) {
    return nullptr;
  }
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* l = children; l != nullptr && found == nullptr; l = l->next) {
    found = FindNamed(GTK_WIDGET(l->data), name);
  }
  g_list_free(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const int links = argc > 1 ? std::max(1, atoi(argv[1])) : 250;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool display = gtk_init_check(nullptr, nullptr);
  TeacherTest::TeacherProcess teacher;
  std::string error;
  if (!teacher.Start(QEL_TEACHERD, "Ms Rowan", error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const guint16 port = teacher.port();
  const pid_t pid = teacher.pid();
  const std::string& caFile = teacher.caFile();
  const std::string& runtime = teacher.runtime();

  // Link set-up, one after another.
  {
    Classroom serial(caFile, "Ms Rowan", port, 1);
    serial.Join(Classroom::Pupils(50, 1000));
    Turn([&] { return serial.Joined() + serial.Failed() == 50; }, 120 * G_USEC_PER_SEC);
    std::vector<double> connectMs;
    for (gint64 us : serial.JoinTimes()) {
      connectMs.push_back(double(us) / 1000.0);
    }
    if (connectMs.size() != 50) {
      std::fprintf(stderr, "only %zu of 50 links came up\n", connectMs.size());
      return 1;
    }
    std::printf(
        "link set-up over loopback (TCP, TLS, D-Bus, Hello), 50 links: median %.1f ms, "
        "worst %.1f ms\n",
        Percentile(connectMs, 0.5), Percentile(connectMs, 1.0));
  }
  Turn([] { return false; }, 500000);  // the service lets the closed links go

  // The window: one in this process to time its main loop, one real process to weigh.
  std::unique_ptr<TeacherClass::ClassWindow> window;
  std::unique_ptr<StallMeter> meter;
  GSubprocess* windowProcess = nullptr;
  long windowRssEmpty = -1;
  const std::string socket = teacher.ConsoleSocket();
  if (display) {
    window = std::make_unique<TeacherClass::ClassWindow>(socket);
    window->Show();
    GSubprocessLauncher* windowLauncher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_setenv(windowLauncher, "XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
    windowProcess =
        g_subprocess_launcher_spawn(windowLauncher, nullptr, QEL_TEACHER_CLASS, nullptr);
    g_object_unref(windowLauncher);
    Turn([] { return false; }, 2 * G_USEC_PER_SEC);
    if (windowProcess != nullptr) {
      windowRssEmpty = RssKiB(PidOf(windowProcess));
    }
    meter = std::make_unique<StallMeter>();
  } else {
    std::printf("no display: the class window is not measured\n");
  }
  GtkWidget* view = window ? FindNamed(window->window(), "class-list") : nullptr;

  const long rssBefore = RssKiB(pid);
  Classroom room(caFile, "Ms Rowan", port);
  if (meter) {
    meter->Reset();
  }
  const gint64 joinStart = Now();
  room.Join(Classroom::Pupils(size_t(links)));
  Turn(
      [&] {
        return room.Joined() + room.Failed() == size_t(links) &&
               (view == nullptr || Rows(view) == room.Joined());
      },
      180 * G_USEC_PER_SEC);
  if (room.Joined() != size_t(links)) {
    std::fprintf(stderr, "only %zu of %d students joined\n", room.Joined(), links);
    return 1;
  }
  if (meter) {
    std::printf(
        "class window while %d students connect (%.1f s until all listed): longest "
        "main-loop stall %.1f ms\n",
        links, double(Now() - joinStart) / 1e6, meter->LongestMs());
  }
  Turn([] { return false; }, 500000);
  const long rssAfter = RssKiB(pid);

  // Lock the whole class through the console, as a teacher does.
  GSubprocessLauncher* console = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_setenv(console, "XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
  const gint64 lockStart = Now();
  GSubprocess* lock =
      g_subprocess_launcher_spawn(console, nullptr, QEL_TEACHER_CONSOLE, "lock", "on", nullptr);
  bool lockDone = false;
  g_subprocess_wait_async(
      lock, nullptr, [](GObject*, GAsyncResult*, gpointer done) { *(bool*)done = true; },
      &lockDone);
  Turn([&] { return lockDone && room.LockedCount() == size_t(links); }, 60 * G_USEC_PER_SEC);
  std::vector<double> deliveryMs;
  for (gint64 at : room.LockTimes()) {
    if (at != 0) {
      deliveryMs.push_back(double(at - lockStart) / 1000.0);
    }
  }
  std::printf(
      "lock-all of %d students (from starting the console): %zu locked, median %.1f ms, "
      "99th percentile %.1f ms; console exit status %d\n",
      links, deliveryMs.size(), Percentile(deliveryMs, 0.5), Percentile(deliveryMs, 0.99),
      g_subprocess_get_if_exited(lock) ? g_subprocess_get_exit_status(lock) : -1);
  std::printf("service memory: %ld KiB before, %ld KiB with %d links: %.1f KiB per link\n",
              rssBefore, rssAfter, links, double(rssAfter - rssBefore) / links);

  if (window) {
    // Unlocked again through the console, then locked from the window's own action.
    GSubprocess* unlock =
        g_subprocess_launcher_spawn(console, nullptr, QEL_TEACHER_CONSOLE, "lock", "off", nullptr);
    g_subprocess_wait(unlock, nullptr, nullptr);
    g_object_unref(unlock);
    auto locked = [&] {
      size_t n = 0;
      GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
      GtkTreeIter iter;
      for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
           ok = gtk_tree_model_iter_next(model, &iter)) {
        gboolean value = FALSE;
        gtk_tree_model_get(model, &iter, TeacherClass::ClassList::COL_LOCKED, &value, -1);
        n += value ? 1 : 0;
      }
      return n;
    };
    Turn([&] { return room.LockedCount() == 0 && locked() == 0; }, 30 * G_USEC_PER_SEC);
    GtkWidget* status = FindNamed(window->window(), "status");
    meter->Reset();
    const gint64 start = Now();
    window->Lock(true, false);
    Turn(
        [&] {
          return locked() == size_t(links) &&
                 std::string(gtk_label_get_text(GTK_LABEL(status))).find("confirmed") !=
                     std::string::npos;
        },
        60 * G_USEC_PER_SEC);
    std::printf(
        "class window's lock-all of %d students: all shown locked with the outcome after "
        "%.1f ms; longest main-loop stall %.1f ms (\"%s\")\n",
        links, double(Now() - start) / 1000.0, meter->LongestMs(),
        gtk_label_get_text(GTK_LABEL(status)));
    if (windowProcess != nullptr) {
      // Weighed once its title (read from the X server) counts every student.
      const std::string title = "Class: " + std::to_string(links) + " students";
      const std::string pidText = std::to_string(PidOf(windowProcess));
      bool listed = false;
      Turn(
          [&] {
            gchar* found = nullptr;
            const gchar* argv[] = {"xdotool", "search",      "--pid", pidText.c_str(),
                                   "--name",  title.c_str(), nullptr};
            g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                         nullptr, &found, nullptr, nullptr, nullptr);
            listed = found != nullptr && found[0] != '\0';
            g_free(found);
            return listed;
          },
          30 * G_USEC_PER_SEC);
      std::printf(
          "qel-teacher-class process memory: %ld KiB with no student, %ld KiB with %d "
          "listed%s\n",
          windowRssEmpty, RssKiB(PidOf(windowProcess)), links,
          listed ? "" : " (its title never counted them all)");
    }
  }

  // Idle: every link up, nothing happening.
  const long ticksBefore = CpuTicks(pid);
  Turn([] { return false; }, 10 * G_USEC_PER_SEC);
  const long ticks = CpuTicks(pid) - ticksBefore;
  std::printf("service CPU at idle with %d links: %.2f s over 10 s\n", links,
              double(ticks) / double(sysconf(_SC_CLK_TCK)));

  if (windowProcess != nullptr) {
    g_subprocess_send_signal(windowProcess, SIGTERM);
    g_subprocess_wait(windowProcess, nullptr, nullptr);
    g_object_unref(windowProcess);
  }
  meter.reset();
  window.reset();
  g_object_unref(lock);
  g_object_unref(console);
  return 0;
}
