// Between the console (qel-teacher) and the teacher's service of the same user: D-Bus peer to
// peer over a Unix socket in the user's runtime folder ($XDG_RUNTIME_DIR/qel-teacher/console,
// the folder mode 0700), and the service admits only its own user.
#pragma once

#include <string>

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
    "  </interface>"
    "</node>";

// The console's folder and socket; "" with error when the user has no runtime folder.
std::string ConsoleFolder(std::string& error);
std::string ConsoleSocket(const std::string& folder);

}  // namespace Teacher
