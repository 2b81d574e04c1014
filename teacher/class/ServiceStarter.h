// Starts the teacher service of this user for the class window, so that a teacher who opens the
// window from the menu gets a class without a command line: qel-teacherd --config SETTINGS, in a
// session of its own so that the class goes on when the window closes, with its output in a log
// beside the console socket. When it ends before it answers, its own last log line is the reason.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <functional>
#include <string>

namespace TeacherClass {

struct ServiceStart {
  std::string teacherd;  // the program
  std::string settings;  // the teacher's settings file (TeacherConfig.h)
};

class ServiceStarter {
 public:
  // ended gets the service's reason when a service started here ends.
  ServiceStarter(ServiceStart start, std::string logFile,
                 std::function<void(const std::string& reason)> ended);
  ~ServiceStarter();
  ServiceStarter(const ServiceStarter&) = delete;
  ServiceStarter& operator=(const ServiceStarter&) = delete;

  bool HasSettings() const;
  const std::string& settings() const { return m_Start.settings; }
  // Starts the service; false with error when it could not be run at all.
  bool Start(std::string& error);
  bool Running() const { return m_pProcess != nullptr; }
  // The running service's process, 0 when none runs.
  pid_t pid() const { return m_Pid; }

 private:
  std::string LastLogLine() const;

  ServiceStart m_Start;
  std::string m_strLog;
  std::function<void(const std::string&)> m_Ended;
  GSubprocess* m_pProcess = nullptr;
  GCancellable* m_pCancellable;
  pid_t m_Pid = 0;
};

}  // namespace TeacherClass
