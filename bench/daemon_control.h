// The staged daemon's control interface, for the benchmarks that make it emit notifications.
#pragma once

#include <gio/gio.h>

namespace DaemonControl {

inline const char* const kBusName = "net.qelvane.QEL.Student";
inline const char* const kPath = "/net/qelvane/QEL/Student";
inline const char* const kControl = "net.qelvane.QEL.StudentControl";

// Calls an Emit... method of the control interface; false when it got no answer.
inline bool Emit(GDBusConnection* bus, const char* method, GVariant* params) {
  GVariant* reply = g_dbus_connection_call_sync(bus, kBusName, kPath, kControl, method, params,
                                                G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NONE,
                                                5000, nullptr, nullptr);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

// Whether the daemon owns its name on the bus.
inline bool NameOwned(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

}  // namespace DaemonControl
