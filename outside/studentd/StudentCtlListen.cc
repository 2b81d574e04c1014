/*
 * Registers a callback object through the student IPC library and prints each callback as one line
 * on stdout, until a given number have arrived. Printer formats every callback into a line and
 * passes it to Print, which flushes the line, counts it under a mutex and wakes WaitFor. Listen
 * initialises the library, registers the printer and then blocks in WaitFor. Because the calling
 * thread is blocked there, callbacks must arrive on another thread, which is why the count is
 * guarded. The printer lives on Listen's stack and is destroyed only after UninitializeQELLibrary.
 */
#include "StudentCtlListen.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "IPCStudentAPI.h"

namespace StudentCtl {

namespace {

class Printer : public IPCAPI::IIPCStudentAPICallback {
 public:
  void ConnectTeacherCallBack(std::string teacher, int status) override {
    Print("ConnectTeacherCallBack " + teacher + " " + std::to_string(status));
  }
  // Each name is wrapped in brackets, so empty names and names containing spaces stay visible.
  void SearchTeacherCallBack(const std::list<std::string>& teachers) override {
    std::string line = "SearchTeacherCallBack";
    for (const std::string& t : teachers) {
      line += " [" + t + "]";
    }
    Print(line);
  }
  void NotifyLockStatusChanged(bool locked) override {
    Print(std::string("NotifyLockStatusChanged ") + (locked ? "1" : "0"));
  }
  void NotifyTabNavPolicyChanged() override { Print("NotifyTabNavPolicyChanged"); }
  void NotifySchedulePolicyChanged() override { Print("NotifySchedulePolicyChanged"); }
  void NotifyTeacherStatusChanged(std::string teacher, int status) override {
    Print("NotifyTeacherStatusChanged " + teacher + " " + std::to_string(status));
  }
  void SearchLocalProgramCallBack(std::string programs) override {
    Print("SearchLocalProgramCallBack " + programs);
  }
  void OnMessage(int code, std::string text) override {
    Print("OnMessage " + std::to_string(code) + " " + text);
  }

  void WaitFor(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A count of 0 makes the predicate always false, so the wait never ends. Example: with a count
    // of 3, it returns after the third Print.
    m_cond.wait(lock, [&] { return count > 0 && m_iSeen >= count; });
  }

 private:
  void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // The line is flushed at once so a reader of a pipe sees each callback as it arrives.
    std::fflush(stdout);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_iSeen;
    }
    // The notification is sent after the lock is released, so the waiter can take the mutex
    // straight away.
    m_cond.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_cond;
  int m_iSeen = 0;
};

}  // namespace

int Listen(int count) {
  IPCAPI::IPCStudentAPI* api = nullptr;
  if (IPCAPI::InitializeQELLibrary(1, &api) != 0 || api == nullptr) {
    std::fprintf(stderr, "qel-studentctl: no bus connection\n");
    return 1;
  }
  Printer printer;
  // Without the daemon yet, the library registers as soon as it appears.
  if (api->RegisterCallBack(&printer) != 0) {
    std::fprintf(stderr, "qel-studentctl: the daemon is not there yet; waiting for it\n");
  }
  printer.WaitFor(count);
  IPCAPI::UninitializeQELLibrary(api);
  return 0;
}

}  // namespace StudentCtl
