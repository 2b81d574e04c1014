// The student daemon for tests: the staged qel-studentd started as root on a bus set up like the
// system bus (private_bus.h; one of its own, or the test's), waited for until it owns its name,
// and stopped or killed again.
//
//   QelTest::StudentDaemonProcess daemon;
//   ASSERT_TRUE(daemon.Start(configDir));           // settings folder of the test
//   ... programs and libqel handles talk to it ...
//   ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));
//   QelTest::StudentDaemonProcess::Control({"lock", "on"});
//   daemon.Kill();                                  // or Stop(); the destructor stops it too
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "private_bus.h"
#include "qel_test_util.h"

namespace QelTest {

// Whether the student daemon's bus name has an owner on bus (a connection to a message bus): for
// the tests and benchmarks that wait for the daemon to start or to go.
bool StudentDaemonNameHasOwner(GDBusConnection* bus);

struct StudentDaemonConfig {
  std::string configDir;                    // empty: the staged CONFIG_FILE_DIR
  std::vector<std::string> extraArgs;       // more daemon options (--pam-config-dir ...)
  std::map<std::string, std::string> env;   // added to the daemon's environment (LD_PRELOAD ...)
  // Empty: the bus a test made this process's system bus (PrivateBus::StartAsStudentBus); else a
  // bus of its own set up like the system bus (the stock policy and the installed policy file),
  // which becomes this process's system bus (for the programs under test and qel-studentctl)
  // until this object goes.
  std::string busAddress;
  // Quick answers after a wrong password, so tests do not wait for the real delay.
  int failDelayMs = 50;
};

class StudentDaemonProcess {
 public:
  StudentDaemonProcess() = default;
  ~StudentDaemonProcess();
  StudentDaemonProcess(const StudentDaemonProcess&) = delete;
  StudentDaemonProcess& operator=(const StudentDaemonProcess&) = delete;

  // Starts the daemon and waits until it owns its bus name. false (with a test failure recorded)
  // when it did not start, ended, or the name did not appear within the timeout.
  bool Start(const StudentDaemonConfig& config, Millis timeout = Millis(10000));
  bool Start(const std::string& configDir = "") {
    StudentDaemonConfig config;
    config.configDir = configDir;
    return Start(config);
  }
  // SIGTERM, then waits for the exit and for the name to leave the bus. Running again is fine.
  bool Stop(Millis timeout = Millis(10000));
  // SIGKILL, as a crash would; waits for the name to leave the bus.
  bool Kill(Millis timeout = Millis(10000));
  bool Running();
  pid_t pid() const;
  // How the last run ended (Stop, Kill): its exit code, or -1 after a signal or while it runs.
  int ExitCode() const { return m_pChild ? m_pChild->ExitCode() : -1; }

  // The staged programs.
  static std::string DaemonPath();
  static std::string ControlPath();
  // qel-studentctl ARGS... on the process's system bus (or busAddress).
  static CommandResult Control(const std::vector<std::string>& args,
                               const std::string& busAddress = "");
  // Waits until the daemon has at least count callback objects registered.
  static bool WaitForClients(size_t count, Millis timeout = Millis(10000),
                             const std::string& busAddress = "");
  // StudentDaemonNameHasOwner on a connection of its own to the process's system bus (or
  // busAddress).
  static bool NameHasOwner(const std::string& busAddress = "");

 private:
  bool WaitForName(bool owned, Millis timeout);

  std::unique_ptr<ChildProcess> m_pChild;
  std::string m_strBusAddress;
  std::unique_ptr<PrivateBus> m_pOwnBus;  // kept over restarts
};

}  // namespace QelTest
