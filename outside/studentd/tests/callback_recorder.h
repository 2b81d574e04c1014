// A callback object for tests: records every callback with the thread it ran on, and lets the
// test wait for one with a timeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IPCStudentAPI.h"

namespace StudentDaemonTest {

struct CallbackEvent {
  std::string text;  // "Member(args)", e.g. "OnMessage(0,Pinwell)"
  std::thread::id thread;
};

class CallbackRecorder : public IPCAPI::IIPCStudentAPICallback {
 public:
  void ConnectTeacherCallBack(std::string teacher, int status) override {
    Record("ConnectTeacherCallBack(" + teacher + "," + std::to_string(status) + ")");
  }
  void SearchTeacherCallBack(const std::list<std::string>& teachers) override {
    std::string text = "SearchTeacherCallBack(";
    for (const std::string& t : teachers) {
      text += (text.back() == '(' ? "" : ",") + t;
    }
    if (onSearch) {
      onSearch();
    }
    Record(text + ")");
  }
  void NotifyLockStatusChanged(bool locked) override {
    Record(std::string("NotifyLockStatusChanged(") + (locked ? "1" : "0") + ")");
  }
  void NotifyTabNavPolicyChanged() override { Record("NotifyTabNavPolicyChanged()"); }
  void NotifySchedulePolicyChanged() override { Record("NotifySchedulePolicyChanged()"); }
  void NotifyTeacherStatusChanged(std::string teacher, int status) override {
    Record("NotifyTeacherStatusChanged(" + teacher + "," + std::to_string(status) + ")");
  }
  void SearchLocalProgramCallBack(std::string programs) override {
    Record("SearchLocalProgramCallBack(" + programs + ")");
  }
  void OnMessage(int code, std::string text) override {
    if (onMessage) {
      onMessage();
    }
    Record("OnMessage(" + std::to_string(code) + "," + text + ")");
  }

  // Waits until text has been recorded; returns the event (thread id default when it never came).
  CallbackEvent WaitFor(const std::string& text,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    CallbackEvent found;
    m_cond.wait_for(lock, timeout, [&] {
      for (const CallbackEvent& e : m_events) {
        if (e.text == text) {
          found = e;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<CallbackEvent> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
  }

  // Run inside SearchTeacherCallBack, before it is recorded (calls back into the library).
  std::function<void()> onSearch;
  // Run inside OnMessage, before it is recorded.
  std::function<void()> onMessage;

 private:
  void Record(const std::string& text) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_events.push_back({text, std::this_thread::get_id()});
    }
    m_cond.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<CallbackEvent> m_events;
};

}  // namespace StudentDaemonTest
