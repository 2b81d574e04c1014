// qel-studentctl: makes the student daemon send any notification, sets its teacher list and lists
// the programs registered for callbacks. Root only on the system bus.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QELStudentProtocol.h"
#include "StudentCtlListen.h"

namespace {

namespace P = QELStudentProtocol;

const char* const USAGE =
    "usage: qel-studentctl COMMAND [ARGS]\n"
    "  lock on|off                 lock or unlock the machine until the schedule next\n"
    "                              changes (NotifyLockStatusChanged to every program)\n"
    "  lock-state                  print the machine's lock state: locked or unlocked\n"
    "  tabnav-changed              NotifyTabNavPolicyChanged\n"
    "  schedule-changed            NotifySchedulePolicyChanged\n"
    "  teacher-status NAME STATE   NotifyTeacherStatusChanged (STATE 0..10)\n"
    "  connect-result NAME STATE   ConnectTeacherCallBack\n"
    "  search-result [NAME...]     SearchTeacherCallBack\n"
    "  local-programs TEXT         SearchLocalProgramCallBack\n"
    "  message CODE TEXT           OnMessage\n"
    "  set-teachers FILE           replace the teacher list with FILE's content\n"
    "  clients                     list the registered callback objects\n"
    "  wait-clients N [SECONDS]    wait until at least N are registered (default 10 s)\n"
    "  listen [COUNT]              register through libqel.so and print each callback,\n"
    "                              until COUNT have arrived (default: until killed)\n";

// g_ascii_string_to_signed rejects empty text, trailing characters and values outside low..high;
// on failure value is left as it was. Example: "11" with range 0..10 fails, and "7" sets 7.
bool ParseInt(const char* text, gint64 low, gint64 high, int& value) {
  gint64 parsed = 0;
  if (!g_ascii_string_to_signed(text, 10, low, high, &parsed, nullptr)) {
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

// The call blocks for up to CALL_TIMEOUT_MS, and GDBus checks the reply against replyType. On
// failure the error is printed and nullptr returned; otherwise the caller must unref the reply.
GVariant* CallControl(GDBusConnection* bus, const char* method, GVariant* params,
                      const char* replyType) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH, P::CONTROL_INTERFACE, method, params,
      G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, P::CALL_TIMEOUT_MS, nullptr, &error);
  if (reply == nullptr) {
    std::fprintf(stderr, "qel-studentctl: %s: %s\n", method, error->message);
    g_error_free(error);
  }
  return reply;
}

// Exit status of a call answered with a result code.
int CallForResult(GDBusConnection* bus, const char* method, GVariant* params) {
  // Exit status 0 only when the daemon answered with result 0. No answer, or any other result,
  // gives 1.
  GVariant* reply = CallControl(bus, method, params, "(i)");
  if (reply == nullptr) {
    return 1;
  }
  gint32 result = 0;
  g_variant_get(reply, "(i)", &result);
  g_variant_unref(reply);
  if (result != 0) {
    std::fprintf(stderr, "qel-studentctl: %s: refused (%d)\n", method, result);
  }
  return result == 0 ? 0 : 1;
}

// Registered callback objects, or -1 when the daemon cannot be asked.
int CountClients(GDBusConnection* bus, bool print) {
  // The count includes every entry, printed or not; -1 tells the callers the daemon could not be
  // asked.
  GVariant* reply = CallControl(bus, "ListClients", g_variant_new("()"), "(a(so))");
  if (reply == nullptr) {
    return -1;
  }
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  const gchar* path = nullptr;
  int count = 0;
  g_variant_get(reply, "(a(so))", &iter);
  // The &s and &o forms borrow strings from the reply, so they are used only inside the loop and
  // before the reply is unrefed.
  while (g_variant_iter_loop(iter, "(&s&o)", &name, &path)) {
    if (print) {
      std::printf("%s %s\n", name, path);
    }
    ++count;
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return count;
}

int WaitForClients(GDBusConnection* bus, int wanted, int seconds) {
  // The deadline uses monotonic time, so clock changes do not shorten the wait. With 0 seconds the
  // daemon is asked once.
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds) * G_USEC_PER_SEC;
  for (;;) {
    // An unreachable daemon counts as -1, which is below any wanted value, so polling continues
    // until the deadline. Example: wait-clients 0 succeeds only once the daemon answers.
    int count = CountClients(bus, false);
    if (count >= wanted) {
      return 0;
    }
    if (g_get_monotonic_time() >= end) {
      std::fprintf(stderr, "qel-studentctl: %d of %d clients after %d s\n", count, wanted,
                   seconds);
      return 1;
    }
    g_usleep(100 * 1000);
  }
}

int SetTeachers(GDBusConnection* bus, const char* file) {
  gchar* text = nullptr;
  GError* error = nullptr;
  // The whole file is read into memory. It must be valid UTF-8 because a D-Bus string has to be;
  // the check stops at the first NUL byte.
  if (!g_file_get_contents(file, &text, nullptr, &error)) {
    std::fprintf(stderr, "qel-studentctl: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  int status = 1;
  if (!g_utf8_validate(text, -1, nullptr)) {
    std::fprintf(stderr, "qel-studentctl: %s is not UTF-8 text\n", file);
  } else {
    status = CallForResult(bus, "SetTeacherList", g_variant_new("(s)", text));
  }
  g_free(text);
  return status;
}

// Asked the way any program asks, so it works for every user.
int PrintLockState(GDBusConnection* bus) {
  // This uses the student interface rather than the control interface that CallControl addresses.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH, P::STUDENT_INTERFACE, "GetLockStatus",
      g_variant_new("()"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, P::CALL_TIMEOUT_MS,
      nullptr, &error);
  if (reply == nullptr) {
    std::fprintf(stderr, "qel-studentctl: GetLockStatus: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  gboolean locked = FALSE;
  g_variant_get(reply, "(b)", &locked);
  g_variant_unref(reply);
  std::puts(locked ? "locked" : "unlocked");
  return 0;
}

// argc and argv hold only the words after the command. A command with the wrong number or form of
// arguments falls through to the usage text and exit status 2; a failed call gives 1.
int Run(GDBusConnection* bus, const std::string& command, int argc, char** argv) {
  int number = 0;
  // Only the exact words "on" and "off" are accepted.
  if (command == "lock" && argc == 1 &&
      (std::string(argv[0]) == "on" || std::string(argv[0]) == "off")) {
    return CallForResult(bus, "SetLockStatus",
                         g_variant_new("(b)", std::string(argv[0]) == "on"));
  }
  if (command == "tabnav-changed" && argc == 0) {
    return CallForResult(bus, "EmitTabNavPolicyChanged", g_variant_new("()"));
  }
  if (command == "schedule-changed" && argc == 0) {
    return CallForResult(bus, "EmitSchedulePolicyChanged", g_variant_new("()"));
  }
  // Both commands send the same (si) arguments and differ only in the method name. The state must
  // lie in 0..10, and the name must be UTF-8.
  if ((command == "teacher-status" || command == "connect-result") && argc == 2 &&
      g_utf8_validate(argv[0], -1, nullptr) && ParseInt(argv[1], 0, 10, number)) {
    return CallForResult(bus,
                         command == "teacher-status" ? "EmitTeacherStatusChanged"
                                                     : "EmitConnectTeacherCallBack",
                         g_variant_new("(si)", argv[0], number));
  }
  // Any number of names is accepted, including none, which sends an empty list. Names that are not
  // UTF-8 are dropped without a message.
  if (command == "search-result") {
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    for (int i = 0; i < argc; ++i) {
      if (g_utf8_validate(argv[i], -1, nullptr)) {
        g_variant_builder_add(&names, "s", argv[i]);
      }
    }
    return CallForResult(bus, "EmitSearchTeacherCallBack", g_variant_new("(as)", &names));
  }
  if (command == "local-programs" && argc == 1 && g_utf8_validate(argv[0], -1, nullptr)) {
    return CallForResult(bus, "EmitSearchLocalProgramCallBack", g_variant_new("(s)", argv[0]));
  }
  // The code may be any 32-bit signed value.
  if (command == "message" && argc == 2 && ParseInt(argv[0], G_MININT32, G_MAXINT32, number) &&
      g_utf8_validate(argv[1], -1, nullptr)) {
    return CallForResult(bus, "EmitMessage", g_variant_new("(is)", number, argv[1]));
  }
  if (command == "set-teachers" && argc == 1) {
    return SetTeachers(bus, argv[0]);
  }
  if (command == "lock-state" && argc == 0) {
    return PrintLockState(bus);
  }
  if (command == "clients" && argc == 0) {
    return CountClients(bus, true) < 0 ? 1 : 0;
  }
  // N must lie in 0..100000 and the optional timeout in 0..3600 seconds; a bad timeout prints the
  // usage text.
  if (command == "wait-clients" && (argc == 1 || argc == 2) &&
      ParseInt(argv[0], 0, 100000, number)) {
    int seconds = 10;
    if (argc == 2 && !ParseInt(argv[1], 0, 3600, seconds)) {
      std::fputs(USAGE, stderr);
      return 2;
    }
    return WaitForClients(bus, number, seconds);
  }
  // With no COUNT the listener gets 0 and runs until killed; COUNT must lie in 1..1000000. Listen
  // makes its own connection through the library and does not use bus.
  if (command == "listen" && argc <= 1 && (argc == 0 || ParseInt(argv[0], 1, 1000000, number))) {
    return StudentCtl::Listen(argc == 0 ? 0 : number);
  }
  std::fputs(USAGE, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  GError* error = nullptr;
  // The connection is made before the command is checked, so an unknown command still needs a
  // working bus.
  GDBusConnection* bus = g_bus_get_sync(P::STUDENT_BUS_TYPE, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "qel-studentctl: cannot connect to the bus: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  int status = Run(bus, argv[1], argc - 2, argv + 2);
  g_object_unref(bus);
  return status;
}
