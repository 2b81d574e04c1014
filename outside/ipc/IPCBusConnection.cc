#include "IPCBusConnection.h"

#include <mutex>
#include <string>

#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"

namespace IPCAPI {

namespace {

std::mutex g_connectionMutex;
GDBusConnection* g_pConnection = nullptr;  // one reference held for the process's life

GDBusConnection* ConnectToBus() {
  GError* error = nullptr;
  gchar* address =
      g_dbus_address_get_for_bus_sync(QELStudentProtocol::STUDENT_BUS_TYPE, nullptr, &error);
  GDBusConnection* connection = nullptr;
  if (address != nullptr) {
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
  }
  if (connection == nullptr) {
    LibQELData::CQELLog::WriteLine(
        std::string("libqel: cannot connect to the bus: ") + (error ? error->message : "?"),
        LibQELData::QEL_LOG_FAILURE, "", false);
    g_clear_error(&error);
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

}  // namespace

GDBusConnection* AcquireBusConnection() {
  QEL_TRACE();
  std::lock_guard<std::mutex> lock(g_connectionMutex);
  if (g_pConnection != nullptr && g_dbus_connection_is_closed(g_pConnection)) {
    g_object_unref(g_pConnection);
    g_pConnection = nullptr;
  }
  if (g_pConnection == nullptr) g_pConnection = ConnectToBus();
  return g_pConnection != nullptr ? G_DBUS_CONNECTION(g_object_ref(g_pConnection)) : nullptr;
}

}  // namespace IPCAPI
