// The staged daemon's control interface, for the benchmarks that make it emit notifications.
#pragma once

#include <gio/gio.h>

#include "QELStudentProtocol.h"

namespace DaemonControl {

// Calls an Emit... method of the control interface; false when it got no answer.
inline bool Emit(GDBusConnection* bus, const char* method, GVariant* params) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, QELStudentProtocol::STUDENT_BUS_NAME, QELStudentProtocol::STUDENT_OBJECT_PATH,
      QELStudentProtocol::CONTROL_INTERFACE, method, params, G_VARIANT_TYPE("(i)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) {
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace DaemonControl
