/*
 * Opens a private, authenticated message-bus connection: first the address of the bus type
 * QELStudentProtocol names, then a connection to it. If either step fails, the GError message (or
 * "?" when no GError was set) goes into error and null is returned.
 */
#include "StudentBus.h"

#include "QELStudentProtocol.h"

namespace LibQELData {
namespace StudentBus {

GDBusConnection* Connect(std::string& error) {
  GError* failure = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(QELStudentProtocol::STUDENT_BUS_TYPE, nullptr,
                                                   &failure);
  GDBusConnection* connection = nullptr;
  if (address != nullptr) {
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    g_free(address);
  }
  if (connection == nullptr) {
    error = failure != nullptr ? failure->message : "?";
    g_clear_error(&failure);
    return nullptr;
  }
  // Without this, the bus closing would end the whole process; callers must handle the lost
  // connection themselves.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return connection;
}

}  // namespace StudentBus
}  // namespace LibQELData
