// A bus of the test's own, configured like the machine's system bus: Debian's own
// /usr/share/dbus-1/system.conf with only its socket moved into the test's folder, the other
// packages' policies the machine has, and the daemon's policy file as the staged installation lays
// it out. Nothing is allowed that a lab
// machine would not allow; the bus drops to its own user as the system bus does, so the test
// must run as root. Clients of other users (setpriv) reach it like the system bus:
//
//   QelTest::PrivateBus bus;
//   ASSERT_TRUE(bus.Start(dir));             // dir must be reachable by that user
//   config.busAddress = bus.address();       // the student daemon on this bus
//   bus.Log();                               // what the bus refused, and why
#pragma once

#include <memory>
#include <string>

#include "qel_test_util.h"

namespace QelTest {

// Where libqel, the daemon and qel-studentctl look for the system bus, and so for each other.
constexpr const char* kStudentBusVariable = "DBUS_SYSTEM_BUS_ADDRESS";

class PrivateBus {
 public:
  PrivateBus() = default;
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Writes the bus configuration into dir, starts the bus and waits until it listens.
  bool Start(const std::string& dir);
  // Start in a folder of its own, and make this bus the system bus of this process and of the
  // programs it starts (a test's or a benchmark's whole world) until Stop. false, with the reason
  // on stderr, when it cannot start (not root, nothing staged).
  bool StartAsStudentBus();
  void Stop();
  // The bus a PrivateBus made this process's system bus (StartAsStudentBus), or empty: the
  // system bus the test run brings has no daemon of the test's on it.
  static std::string ProcessBusAddress();
  const std::string& address() const { return m_strAddress; }
  // The bus's own messages so far (rejected messages, limits reached).
  std::string Log() const;

 private:
  std::unique_ptr<ChildProcess> m_pBus;
  std::string m_strAddress;
  std::string m_strLog;
  std::string m_strOwnDir;  // made by StartAsStudentBus, removed by Stop
  bool m_bHadBusBefore = false;  // the system bus variable before StartAsStudentBus
  std::string m_strBusBefore;
};

}  // namespace QelTest
