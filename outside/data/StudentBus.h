// A connection of its own to the student daemon's bus (the one chosen at build time), for the
// data library's saves and for the IPC library. Not GLib's shared connection, whose
// exit-on-close would end the program when the bus goes away.
#pragma once

#include <gio/gio.h>

#include <string>

namespace LibQELData {
namespace StudentBus {

// A new connection, or null with error saying why. Any thread.
GDBusConnection* Connect(std::string& error);

}  // namespace StudentBus
}  // namespace LibQELData
