/*
 * Keeps one private bus connection per process behind a mutex and hands out a new reference on
 * each call. It reconnects only when there is no connection yet or the held one has been closed by
 * the bus.
 */
#include "IPCBusConnection.h"

#include <mutex>
#include <string>

#include "QELLog.h"
#include "QELTrace.h"
#include "StudentBus.h"

namespace IPCAPI {

namespace {

std::mutex g_connectionMutex;
GDBusConnection* g_pConnection = nullptr;  // one reference held for the process's life

GDBusConnection* ConnectToBus() {
  std::string error;
  GDBusConnection* connection = LibQELData::StudentBus::Connect(error);
  if (connection == nullptr) {
    LibQELData::CQELLog::WriteLine("libqel: cannot connect to the bus: " + error,
                                   LibQELData::QEL_LOG_FAILURE, "", false);
  }
  return connection;
}

}  // namespace

GDBusConnection* AcquireBusConnection() {
  QEL_TRACE();
  std::lock_guard<std::mutex> lock(g_connectionMutex);
  // A closed connection is dropped so the next step connects afresh instead of handing out a dead
  // one.
  if (g_pConnection != nullptr && g_dbus_connection_is_closed(g_pConnection)) {
    g_object_unref(g_pConnection);
    g_pConnection = nullptr;
  }
  if (g_pConnection == nullptr) {
    g_pConnection = ConnectToBus();
  }
  return g_pConnection != nullptr ? G_DBUS_CONNECTION(g_object_ref(g_pConnection)) : nullptr;
}

}  // namespace IPCAPI
