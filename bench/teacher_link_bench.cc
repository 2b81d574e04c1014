// The teacher link under load, over loopback: a real qel-teacherd, and a load generator that
// speaks the student's side of the protocol (TLS against the school's authority, D-Bus over it,
// Hello, and the student's object answering the teacher).
//
//   teacher_link_bench [LINKS]        (default 250)
//
// Prints: the time to set up a link (TCP, TLS, D-Bus authentication, Hello) for 50 links one
// after another, median and worst; with LINKS links up, the time from "qel-teacher lock on" to
// each student receiving its lock, median and 99th percentile; the service's resident memory per
// link; and its CPU time over 10 s of idling with every link up.
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CertAuthority.h"
#include "LinkSetup.h"
#include "TeacherIdentity.h"
#include "TeacherLinkProtocol.h"

namespace L = TeacherLink;

namespace {

gint64 Now() { return g_get_monotonic_time(); }

void Turn(const std::function<bool()>& until, gint64 timeoutUs) {
  const gint64 end = Now() + timeoutUs;
  while (!until() && Now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  }
}

struct Student {
  GDBusConnection* connection = nullptr;
  GIOStream* tls = nullptr;
  gint64 lockedAt = 0;
  bool helloDone = false;
  bool failed = false;
};

void StudentCallStatic(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                       gpointer data) {
  auto* student = static_cast<Student*>(data);
  if (g_strcmp0(method, "SetLock") == 0) {
    gboolean locked = FALSE;
    g_variant_get(params, "(b)", &locked);
    if (locked && student->lockedAt == 0) student->lockedAt = Now();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", locked));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Sets up one link and says Hello; runs the main context until done.
bool Join(Student& student, GTlsDatabase* authority, guint16 port, const std::string& id) {
  GSocketClient* client = g_socket_client_new();
  GSocketConnection* socket =
      g_socket_client_connect_to_host(client, "127.0.0.1", port, nullptr, nullptr);
  g_object_unref(client);
  if (socket == nullptr) return false;
  GSocketConnectable* identity = L::TeacherIdentity("Ms Rowan", port);
  L::LinkSide side;
  side.authority = authority;
  side.identity = identity;
  side.maxIncoming = L::MAX_MESSAGE_TO_STUDENT;
  bool ready = false;
  L::SetUpLink(socket, side, nullptr, [&](GDBusConnection* c, GIOStream* t, const GError* e) {
    ready = true;
    student.connection = c;
    student.tls = t;
    if (e != nullptr) std::fprintf(stderr, "link: %s\n", e->message);
  });
  Turn([&] { return ready; }, 20 * G_USEC_PER_SEC);
  g_object_unref(identity);
  g_object_unref(socket);
  if (student.connection == nullptr) return false;
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(L::STUDENT_INTROSPECTION, nullptr);
  static const GDBusInterfaceVTable vtable = {StudentCallStatic, nullptr, nullptr, {}};
  g_dbus_connection_register_object(student.connection, L::STUDENT_OBJECT_PATH,
                                    info->interfaces[0], &vtable, &student, nullptr, nullptr);
  g_dbus_connection_start_message_processing(student.connection);
  g_dbus_connection_call(
      student.connection, nullptr, L::TEACHER_OBJECT_PATH, L::TEACHER_INTERFACE, "Hello",
      g_variant_new("(sss)", id.c_str(), ("Student " + id).c_str(), "bench"), nullptr,
      G_DBUS_CALL_FLAGS_NONE, L::CALL_TIMEOUT_MS, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<Student*>(data);
        GVariant* reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        s->failed = reply == nullptr;
        if (reply != nullptr) g_variant_unref(reply);
        s->helloDone = true;
      },
      &student);
  Turn([&] { return student.helloDone; }, 20 * G_USEC_PER_SEC);
  return student.helloDone && !student.failed;
}

void Leave(Student& student) {
  if (student.connection == nullptr) return;
  L::CloseLink(student.connection, student.tls);
  g_object_unref(student.connection);
  g_object_unref(student.tls);
  student.connection = nullptr;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[index];
}

// VmRSS in KiB and utime+stime in clock ticks of a process.
long RssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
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
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

}  // namespace

int main(int argc, char** argv) {
  const int links = argc > 1 ? std::max(1, atoi(argv[1])) : 250;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  gchar* dir = g_dir_make_tmp("teacher-bench-XXXXXX", nullptr);
  const std::string base = dir;
  g_free(dir);
  const std::string ca = base + "/ca";
  const std::string runtime = base + "/run";
  mkdir(runtime.c_str(), 0700);
  std::string error;
  if (!Teacher::InitAuthority(ca, error) || !Teacher::IssueCertificate(ca, "Ms Rowan", error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  // The service, on a free loopback port.
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
  const std::string cert = ca + "/Ms Rowan.pem", key = ca + "/Ms Rowan.key";
  GSubprocess* service = g_subprocess_launcher_spawn(
      launcher, nullptr, QEL_TEACHERD, "--name", "Ms Rowan", "--cert", cert.c_str(), "--key",
      key.c_str(), "--listen", "127.0.0.1:0", nullptr);
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(service));
  gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
  unsigned port = 0;
  if (line == nullptr || sscanf(line, "listening on port %u", &port) != 1) {
    std::fprintf(stderr, "qel-teacherd did not start\n");
    return 1;
  }
  g_free(line);
  const pid_t pid = pid_t(atoi(g_subprocess_get_identifier(service)));
  GTlsDatabase* authority = g_tls_file_database_new((ca + "/ca.pem").c_str(), nullptr);

  // Link set-up, one after another.
  std::vector<double> connectMs;
  for (int i = 0; i < 50; ++i) {
    Student student;
    const gint64 start = Now();
    if (!Join(student, authority, guint16(port), "C" + std::to_string(i))) {
      std::fprintf(stderr, "link %d failed\n", i);
      return 1;
    }
    connectMs.push_back(double(Now() - start) / 1000.0);
    Leave(student);
  }
  std::printf("link set-up over loopback (TCP, TLS, D-Bus, Hello), 50 links: median %.1f ms, "
              "worst %.1f ms\n",
              Percentile(connectMs, 0.5), Percentile(connectMs, 1.0));
  Turn([] { return false; }, 500000);  // the service lets the closed links go

  const long rssBefore = RssKiB(pid);
  std::vector<std::unique_ptr<Student>> students;
  for (int i = 0; i < links; ++i) {
    students.push_back(std::make_unique<Student>());
    if (!Join(*students.back(), authority, guint16(port), "S" + std::to_string(i))) {
      std::fprintf(stderr, "student %d could not join\n", i);
      return 1;
    }
  }
  Turn([] { return false; }, 500000);
  const long rssAfter = RssKiB(pid);

  // Lock the whole class through the console, as a teacher does.
  GSubprocessLauncher* console = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_setenv(console, "XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
  const gint64 lockStart = Now();
  GSubprocess* lock = g_subprocess_launcher_spawn(console, nullptr, QEL_TEACHER_CONSOLE, "lock",
                                                  "on", nullptr);
  bool lockDone = false;
  g_subprocess_wait_async(lock, nullptr,
                          [](GObject*, GAsyncResult*, gpointer done) { *(bool*)done = true; },
                          &lockDone);
  Turn([&] {
    return lockDone && std::all_of(students.begin(), students.end(),
                                   [](const auto& s) { return s->lockedAt != 0; });
  }, 60 * G_USEC_PER_SEC);
  std::vector<double> deliveryMs;
  for (const auto& s : students) {
    if (s->lockedAt != 0) deliveryMs.push_back(double(s->lockedAt - lockStart) / 1000.0);
  }
  std::printf("lock-all of %d students (from starting the console): %zu locked, median %.1f ms, "
              "99th percentile %.1f ms; console exit status %d\n",
              links, deliveryMs.size(), Percentile(deliveryMs, 0.5),
              Percentile(deliveryMs, 0.99),
              g_subprocess_get_if_exited(lock) ? g_subprocess_get_exit_status(lock) : -1);
  std::printf("service memory: %ld KiB before, %ld KiB with %d links: %.1f KiB per link\n",
              rssBefore, rssAfter, links, double(rssAfter - rssBefore) / links);

  // Idle: every link up, nothing happening.
  const long ticksBefore = CpuTicks(pid);
  Turn([] { return false; }, 10 * G_USEC_PER_SEC);
  const long ticks = CpuTicks(pid) - ticksBefore;
  std::printf("service CPU at idle with %d links: %.2f s over 10 s\n", links,
              double(ticks) / double(sysconf(_SC_CLK_TCK)));

  for (auto& s : students) Leave(*s);
  g_subprocess_send_signal(service, SIGTERM);
  g_subprocess_wait(service, nullptr, nullptr);
  g_object_unref(lock);
  g_object_unref(console);
  g_object_unref(out);
  g_object_unref(service);
  g_object_unref(launcher);
  g_object_unref(authority);
  gchar* argvRm[] = {(gchar*)"rm", (gchar*)"-rf", (gchar*)base.c_str(), nullptr};
  g_spawn_sync(nullptr, argvRm, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr);
  return 0;
}
