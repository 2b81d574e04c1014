// qel-teacher: the teacher's console and the school's certificate authority.
//
//   qel-teacher ca init DIR | ca issue DIR NAME
//   qel-teacher students | lock on|off [ID...] | message TEXT | policy FILE | schedule FILE
//               deny ID | allow ID | end
#include <gio/gio.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CertAuthority.h"
#include "ConsoleProtocol.h"
#include "SettingsText.h"
#include "TeacherLinkProtocol.h"
#include "TeacherText.h"

namespace {

// Exit status 2 marks a usage error, set apart from 1 for a failed command.
int Usage() {
  std::fputs(_("usage: qel-teacher ca init DIR\n"
               "       qel-teacher ca issue DIR NAME\n"
               "       qel-teacher students\n"
               "       qel-teacher lock on|off [ID...]\n"
               "       qel-teacher message TEXT\n"
               "       qel-teacher policy FILE        (a Lumadeck.xml)\n"
               "       qel-teacher schedule FILE      (a LockSchedule.xml)\n"
               "       qel-teacher deny ID | allow ID | end\n"),
             stderr);
  return 2;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "qel-teacher: %s\n", why.c_str());
  return 1;
}

// args[0] is ca. init takes exactly a folder, and issue takes a folder and a name. On success the
// resulting paths are printed one per line for scripts.
int Authority(const std::vector<std::string>& args) {
  std::string error;
  if (args.size() == 3 && args[1] == "init") {
    if (!Teacher::InitAuthority(args[2], error)) {
      return Fail(error);
    }
    std::printf("%s/ca.pem\n", args[2].c_str());
    return 0;
  }
  if (args.size() == 4 && args[1] == "issue") {
    if (!Teacher::IssueCertificate(args[2], args[3], error)) {
      return Fail(error);
    }
    std::printf("%s/%s.pem\n%s/%s.key\n", args[2].c_str(), args[3].c_str(), args[2].c_str(),
                args[3].c_str());
    return 0;
  }
  return Usage();
}

// Connects straight to the service's private socket as an authenticating client, with no bus in
// between. A failed connect is reported as no service running, with GLib's reason appended.
GDBusConnection* ConnectToService(std::string& error) {
  const std::string folder = Teacher::ConsoleFolder(error);
  if (folder.empty()) {
    return nullptr;
  }
  gchar* path = g_dbus_address_escape_value(Teacher::ConsoleSocket(folder).c_str());
  const std::string address = std::string("unix:path=") + path;
  g_free(path);
  GError* gerror = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr, &gerror);
  if (connection == nullptr) {
    error = std::string(_("no teacher service of this user runs")) + " (" + gerror->message + ")";
    g_error_free(gerror);
  }
  return connection;
}

// A reply, or null with error; the long timeout covers calls that wait for every student.
GVariant* Call(GDBusConnection* connection, const char* method, GVariant* params,
               const char* replyType, std::string& error) {
  GError* gerror = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, nullptr, Teacher::CONSOLE_OBJECT_PATH, Teacher::CONSOLE_INTERFACE, method,
      params, replyType == nullptr ? nullptr : G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
      TeacherLink::CALL_TIMEOUT_MS * 3, nullptr, &gerror);
  if (reply == nullptr) {
    // Strips the remote error name, so only the service's own text, such as empty or too long, is
    // shown.
    g_dbus_error_strip_remote_error(gerror);
    error = gerror->message;
    g_error_free(gerror);
  }
  return reply;
}

// Prints the students who did not confirm; non-zero when there are any.
int Unconfirmed(GVariant* reply) {
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(as)", &iter);
  const gchar* id = nullptr;
  int missing = 0;
  while (g_variant_iter_next(iter, "&s", &id)) {
    std::fprintf(stderr, _("qel-teacher: student %s did not confirm\n"), id);
    ++missing;
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return missing == 0 ? 0 : 1;
}

// Prints one tab-separated line per student in the order the service sends, which is sorted by ID.
int Students(GDBusConnection* connection) {
  std::string error;
  GVariant* reply = Call(connection, "Students", nullptr, "(a(sssb))", error);
  if (reply == nullptr) {
    return Fail(error);
  }
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(a(sssb))", &iter);
  const gchar *id, *name, *host;
  gboolean locked;
  while (g_variant_iter_next(iter, "(&s&s&sb)", &id, &name, &host, &locked)) {
    std::printf("%s\t%s\t%s\t%s\n", id, name, host, locked ? "locked" : "unlocked");
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return 0;
}

// The method and its arguments are built before connecting, so usage errors and bad files fail
// without needing a running service.
int Console(const std::vector<std::string>& args) {
  const std::string& command = args[0];
  const size_t n = args.size();
  std::string error;
  std::string text;
  GVariant* params = nullptr;
  const char* method = nullptr;
  const char* replyType = "(as)";
  if (command == "students" && n == 1) {
    method = "Students";
  } else if (command == "lock" && n >= 2 && (args[1] == "on" || args[1] == "off")) {
    method = "Lock";
    // lock with no IDs sends an empty array, which the service applies to the whole class.
    params = g_variant_new("(b@as)", args[1] == "on",
                           Teacher::ConsoleIdArray({args.begin() + 2, args.end()}));
  } else if (command == "message" && n == 2) {
    method = "Message";
    params = g_variant_new("(s)", args[1].c_str());
  } else if ((command == "policy" || command == "schedule") && n == 2) {
    // The file is checked here against the link's rules, so a bad file fails before any student is
    // asked.
    if (!Teacher::ReadSettingsText(args[1], text, error)) {
      return Fail(error);
    }
    method = command == "policy" ? "Policy" : "Schedule";
    params = g_variant_new("(s)", text.c_str());
  } else if ((command == "deny" || command == "allow") && n == 2) {
    method = command == "deny" ? "Deny" : "Allow";
    params = g_variant_new("(s)", args[1].c_str());
    // Deny and Allow reply with an empty tuple, and End with a count; neither reply lists
    // unconfirmed students.
    replyType = "()";
  } else if (command == "end" && n == 1) {
    method = "End";
    replyType = "(u)";
  } else {
    return Usage();
  }
  // Sinking makes params owned here, so the call does not consume it and it can be released on
  // every path below.
  if (params != nullptr) {
    g_variant_ref_sink(params);
  }
  GDBusConnection* connection = ConnectToService(error);
  if (connection == nullptr) {
    if (params != nullptr) {
      g_variant_unref(params);
    }
    return Fail(error);
  }
  int status = 0;
  if (command == "students") {
    status = Students(connection);
  } else {
    GVariant* reply = Call(connection, method, params, replyType, error);
    if (reply == nullptr) {
      status = Fail(error);
    } else if (strcmp(replyType, "(as)") == 0) {
      status = Unconfirmed(reply);
    } else {
      g_variant_unref(reply);
    }
  }
  if (params != nullptr) {
    g_variant_unref(params);
  }
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Messages in the teacher's language; what scripts read (the student list) stays as it is.
  std::setlocale(LC_ALL, "");
  Teacher::BindTeacherTexts();
  // Drops the program name, so args[0] is the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    return Usage();
  }
  if (args[0] == "ca") {
    return Authority(args);
  }
  return Console(args);
}
