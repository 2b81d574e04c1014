// A teacher service for the benchmark and the README's picture: a school authority and a
// certificate made in a fresh temporary folder, and the real qel-teacherd on a free loopback port
// with a runtime folder of its own (where its console socket lies). Ended (SIGTERM) and its
// folder removed when the object goes.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <string>

namespace TeacherTest {

class TeacherProcess {
 public:
  TeacherProcess() = default;
  ~TeacherProcess();
  TeacherProcess(const TeacherProcess&) = delete;
  TeacherProcess& operator=(const TeacherProcess&) = delete;

  // Runs the program teacherd for the teacher name; false with error when it did not come up.
  bool Start(const std::string& teacherd, const std::string& name, std::string& error);

  guint16 port() const { return m_uPort; }
  pid_t pid() const { return m_Pid; }
  const std::string& caFile() const { return m_strCaFile; }
  // XDG_RUNTIME_DIR of the service, for its consoles.
  const std::string& runtime() const { return m_strRuntime; }
  std::string ConsoleSocket() const;

 private:
  std::string m_strBase;
  std::string m_strCaFile;
  std::string m_strRuntime;
  GSubprocess* m_pProcess = nullptr;
  GDataInputStream* m_pOut = nullptr;
  guint16 m_uPort = 0;
  pid_t m_Pid = 0;
};

}  // namespace TeacherTest
