// Between the console (qel-teacher) and the teacher's service of the same user: D-Bus peer to
// peer over a Unix socket in the user's runtime folder ($XDG_RUNTIME_DIR/qel-teacher/console,
// the folder mode 0700), and the service admits only its own user.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace Teacher {

constexpr const char* CONSOLE_OBJECT_PATH = "/net/qelvane/QEL/TeacherConsole";
constexpr const char* CONSOLE_INTERFACE = "net.qelvane.QEL.TeacherConsole";

constexpr const char* CONSOLE_INTROSPECTION =
    "<node>"
    "  <interface name='net.qelvane.QEL.TeacherConsole'>"
    "    <method name='Students'>"
    "      <arg direction='out' type='a(sssb)' name='students'/>"
    "    </method>"
    "    <method name='Lock'>"
    "      <arg direction='in' type='b' name='locked'/>"
    "      <arg direction='in' type='as' name='ids'/>"
    "      <arg direction='out' type='as' name='unconfirmed'/>"
    "    </method>"
    "    <method name='Message'>"
    "      <arg direction='in' type='s' name='text'/>"
    "      <arg direction='out' type='as' name='unconfirmed'/>"
    "    </method>"
    "    <method name='Policy'>"
    "      <arg direction='in' type='s' name='xml'/>"
    "      <arg direction='out' type='as' name='unconfirmed'/>"
    "    </method>"
    "    <method name='Schedule'>"
    "      <arg direction='in' type='s' name='xml'/>"
    "      <arg direction='out' type='as' name='unconfirmed'/>"
    "    </method>"
    "    <method name='Deny'><arg direction='in' type='s' name='id'/></method>"
    "    <method name='Allow'><arg direction='in' type='s' name='id'/></method>"
    "    <method name='End'><arg direction='out' type='u' name='ended'/></method>"
    "    <method name='Class'>"
    "      <arg direction='out' type='a(sssbx)' name='students'/>"
    "    </method>"
    "    <method name='LockStudents'>"
    "      <arg direction='in' type='b' name='locked'/>"
    "      <arg direction='in' type='as' name='ids'/>"
    "      <arg direction='out' type='u' name='asked'/>"
    "      <arg direction='out' type='as' name='unconfirmed'/>"
    "    </method>"
    "    <method name='MessageStudents'>"
    "      <arg direction='in' type='s' name='text'/>"
    "      <arg direction='in' type='as' name='ids'/>"
    "      <arg direction='out' type='u' name='asked'/>"
    "      <arg direction='out' type='as' name='unconfirmed'/>"
    "    </method>"
    "    <method name='PolicyStudents'>"
    "      <arg direction='in' type='s' name='xml'/>"
    "      <arg direction='in' type='as' name='ids'/>"
    "      <arg direction='out' type='u' name='asked'/>"
    "      <arg direction='out' type='as' name='unconfirmed'/>"
    "    </method>"
    "    <method name='ScheduleStudents'>"
    "      <arg direction='in' type='s' name='xml'/>"
    "      <arg direction='in' type='as' name='ids'/>"
    "      <arg direction='out' type='u' name='asked'/>"
    "      <arg direction='out' type='as' name='unconfirmed'/>"
    "    </method>"
    "    <method name='EndStudents'>"
    "      <arg direction='in' type='as' name='ids'/>"
    "      <arg direction='out' type='u' name='ended'/>"
    "    </method>"
    "    <signal name='StudentJoined'>"
    "      <arg type='s' name='id'/><arg type='s' name='name'/><arg type='s' name='host'/>"
    "      <arg type='b' name='locked'/><arg type='x' name='since'/>"
    "    </signal>"
    "    <signal name='StudentLeft'><arg type='s' name='id'/></signal>"
    "    <signal name='StudentLockChanged'>"
    "      <arg type='s' name='id'/><arg type='b' name='locked'/>"
    "    </signal>"
    "  </interface>"
    "</node>";

// The console's folder and socket; "" with error when the user has no runtime folder.
std::string ConsoleFolder(std::string& error);
std::string ConsoleSocket(const std::string& folder);
// Makes folder (mode 0700) or checks that it is this user's own real folder; false with error.
bool PrepareConsoleFolder(const std::string& folder, std::string& error);

// The students' IDs as the methods' "as" argument (and the "unconfirmed" replies); a floating
// reference, for g_variant_new's "@as".
GVariant* ConsoleIdArray(const std::vector<std::string>& ids);

}  // namespace Teacher
