// A callback object for programs that want only the daemon's lock notices (the lock screen, the
// shell's wait at login): every other notification is ignored. Runs on the IPC library's thread.
#pragma once

#include <list>
#include <string>

#include "IPCStudentAPI.h"

class LockStateCallback : public IPCAPI::IIPCStudentAPICallback {
 public:
  void NotifyLockStatusChanged(bool locked) override = 0;
  void ConnectTeacherCallBack(std::string, int) override {}
  void SearchTeacherCallBack(const std::list<std::string>&) override {}
  void NotifyTabNavPolicyChanged() override {}
  void NotifySchedulePolicyChanged() override {}
  void NotifyTeacherStatusChanged(std::string, int) override {}
  void SearchLocalProgramCallBack(std::string) override {}
};
