// One handle of the IPC library: the operations as synchronous calls to the daemon, with a bounded
// timeout, and a callback worker of its own.
//
// Threads: every operation may be called from any thread, also from inside a callback on the
// handle's worker. A failed call (no daemon, timeout, malformed answer) returns
// RESULT_TRANSPORT_FAILURE and sets any int& result to the same value.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <memory>
#include <string>

#include "IPCStudentAPI.h"

namespace IPCAPI {

class IPCCallbackWorker;

class IPCStudentClient : public IPCStudentAPI {
 public:
  // nullptr when the bus cannot be reached or no worker can be started.
  static IPCStudentClient* Create();
  ~IPCStudentClient() override;
  IPCStudentClient(const IPCStudentClient&) = delete;
  IPCStudentClient& operator=(const IPCStudentClient&) = delete;

  int RegisterCallBack(IIPCStudentAPICallback* callback) override;
  int SearchTeacher() override;
  int ConnectTeacher(std::string teacher) override;
  int GetConnectedTeacher(std::string& teacher, int& status) override;
  int DisconnectStudent(int& result) override;
  int PostMessage(int code, std::string text) override;
  int SaveStudentInfo(std::string xml, int& result) override;
  int SaveLocalTabNavPolicy(std::string xml, int& result) override;
  int SaveLocalSchedulePolicy(std::string xml, int& result) override;
  int HardWareControl(std::string xml, int& result) override;
  int VerifyUserPassword(std::string user, std::string password, int& result) override;
  int GetLockStatus(bool& locked) override;

 private:
  IPCStudentClient(GDBusConnection* connection, const std::string& objectPath);

  // Calls method with params (consumed) and expects a reply "(i)": returns 0 and the daemon's
  // answer in result, or the transport failure in both.
  int CallForResult(const char* method, GVariant* params, int& result,
                    int timeoutMs = -1);
  // The reply of type replyType, or nullptr after logging why.
  GVariant* Call(const char* method, GVariant* params, const char* replyType, int timeoutMs);
  int SaveXml(const char* method, const std::string& xml, int& result);
  static std::string NextObjectPath();

  GDBusConnection* m_pConnection;
  const std::string m_strObjectPath;
  std::shared_ptr<IPCCallbackWorker> m_pWorker;
  std::atomic<bool> m_bRegistered{false};  // set by any thread that registers
};

}  // namespace IPCAPI
