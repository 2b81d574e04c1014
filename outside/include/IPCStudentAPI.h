// The link between a program and the student daemon.
//
// Calls are synchronous with a bounded timeout. Callbacks arrive on the library's own thread,
// one worker thread per handle, and may call the library again. A program holding the GDK lock
// must not release a handle (UninitializeQELLibrary joins the worker).
#pragma once

#include <list>
#include <string>

namespace IPCAPI {

enum ConnectionStatus {
  CONNECTION_NETWORKERROR = 0,
  CONNECTION_STUDENTCLOSE = 1,
  CONNECTION_CONNECTED = 2,
  CONNECTION_DISCONNECTED = 3,
  CONNECTION_DENY = 4,
  CONNECTION_REPEATSTUDENTID = 5,
  CONNECTION_TEACHERCLOSE = 6,
  CONNECTION_CAFAILED = 7,
  CONNECTION_TIMEOUT = 8,
  CONNECTION_INVALIDARG = 9,
  CONNECTION_TEACHERINFOCHANGED = 10,
};

// Implemented by a program that wants the daemon's notifications. Runs on the library's thread.
class IIPCStudentAPICallback {
 public:
  virtual void ConnectTeacherCallBack(std::string teacher, int status) = 0;
  virtual void SearchTeacherCallBack(const std::list<std::string>& teachers) = 0;
  virtual void NotifyLockStatusChanged(bool locked) = 0;
  virtual void NotifyTabNavPolicyChanged() = 0;
  virtual void NotifySchedulePolicyChanged() = 0;
  virtual void NotifyTeacherStatusChanged(std::string teacher, int status) = 0;
  virtual void SearchLocalProgramCallBack(std::string programsXML) = 0;
  virtual void OnMessage(int /*code*/, std::string /*text*/) {}
  virtual ~IIPCStudentAPICallback() {}
};

class IPCAPIBase {
 public:
  virtual ~IPCAPIBase() {}
};

class IPCStudentAPI : public IPCAPIBase {
 public:
  // Every operation returns 0 when the daemon answered; non-zero on a transport failure (no bus,
  // no daemon, timeout), and then any int& result is set non-zero as well.
  virtual int RegisterCallBack(IIPCStudentAPICallback* callback) = 0;
  virtual int SearchTeacher() = 0;
  virtual int ConnectTeacher(std::string teacher) = 0;
  virtual int GetConnectedTeacher(std::string& teacher, int& status) = 0;
  virtual int DisconnectStudent(int& result) = 0;
  virtual int PostMessage(int code, std::string text) = 0;
  virtual int SaveStudentInfo(std::string xml, int& result) = 0;
  virtual int SaveLocalTabNavPolicy(std::string xml, int& result) = 0;
  virtual int SaveLocalSchedulePolicy(std::string xml, int& result) = 0;
  virtual int HardWareControl(std::string xml, int& result) = 0;
  virtual int VerifyUserPassword(std::string user, std::string password, int& result) = 0;
  // The machine's lock state as the daemon holds it now, so a program that starts while locked
  // knows it without waiting for a notification. On a transport failure locked is left as it
  // was, and the caller falls back to what it knows without the daemon (the schedule file).
  virtual int GetLockStatus(bool& locked) = 0;
};

// 0 and a handle (an IPCStudentAPI) when a bus connection could be made; otherwise non-zero and
// a null handle. A daemon that is not running yet is not a failure: the handle follows it.
int InitializeQELLibrary(int kind, IPCAPIBase** handle);
int InitializeQELLibrary(int kind, IPCStudentAPI** handle);
// Releases a handle; null is accepted.
void UninitializeQELLibrary(IPCAPIBase* handle);

}  // namespace IPCAPI
