// The process's one connection to the daemon's bus, shared by every handle of the process.
//
// The daemon grants an administrator's authorisation to a bus connection, and a program may open
// several handles (Wardkeep's login window and its main window), so all handles must speak through
// the same connection, and it must outlive the handle that logged in. The connection is private
// to this library (not GLib's shared singleton, whose exit-on-close would end the program when the
// bus goes away) and is kept until the process ends or the bus closes it.
#pragma once

#include <gio/gio.h>

namespace IPCAPI {

// A new reference to the process's connection, made when there is none or the last one was
// closed; nullptr when the bus cannot be reached.
GDBusConnection* AcquireBusConnection();

}  // namespace IPCAPI
