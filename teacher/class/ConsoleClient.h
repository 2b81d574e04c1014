// The class window's side of the console: a D-Bus connection to the teacher service of the same
// user (ConsoleProtocol.h), made and used without ever blocking the main loop. It follows the
// class through the service's signals, and when the service is not there or goes away it says
// so and tries again every few seconds until it is back.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "TeacherService.h"

namespace TeacherClass {

class ConsoleClient {
 public:
  struct Listener {
    // The service was reached (true, followed by whole) or is gone (false).
    std::function<void(bool up)> connection;
    // The whole class, after each connection.
    std::function<void(const std::vector<Teacher::ClassMember>& students)> whole;
    std::function<void(const Teacher::ClassMember& student)> joined;
    std::function<void(const std::string& id)> left;
    std::function<void(const std::string& id, bool locked)> lockChanged;
  };

  ConsoleClient(const std::string& socket, Listener listener);
  ~ConsoleClient();
  ConsoleClient(const ConsoleClient&) = delete;
  ConsoleClient& operator=(const ConsoleClient&) = delete;

  // First connection attempt; later ones follow by themselves.
  void Start();
  bool IsUp() const { return m_pConnection != nullptr; }

  // Calls a console method; done gets the reply (owned by the caller of done only while it runs)
  // or null and the error's text. Never runs after the client is gone.
  using Reply = std::function<void(GVariant* reply, const std::string& error)>;
  void Call(const char* method, GVariant* params, const char* replyType, Reply done);

 private:
  void Connect();
  void Connected(GDBusConnection* connection);
  void Lost();
  void RetryLater();
  void OnSignal(const gchar* name, GVariant* params);

  std::string m_strSocket;
  Listener m_Listener;
  GCancellable* m_pCancellable;
  GDBusConnection* m_pConnection = nullptr;
  guint m_uSubscription = 0;
  gulong m_uClosedHandler = 0;
  guint m_uRetry = 0;
  bool m_bConnecting = false;
};

}  // namespace TeacherClass
