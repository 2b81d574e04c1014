// A bus of the test's own, configured like the machine's system bus: Debian's own
// /usr/share/dbus-1/system.conf with only its socket moved into the test's folder, and the
// daemon's policy file as the staged installation lays it out. Nothing is allowed that a lab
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
#include <vector>

#include "qel_test_util.h"

namespace QelTest {

class PrivateBus {
 public:
  PrivateBus() = default;
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Writes the bus configuration into dir, starts the bus and waits until it listens.
  // installedPolicies: more policy files from /usr/share/dbus-1/system.d, as the machine has them
  // when their services are installed (for example "avahi-dbus.conf").
  bool Start(const std::string& dir, const std::vector<std::string>& installedPolicies = {});
  void Stop();
  const std::string& address() const { return m_strAddress; }
  // The bus's own messages so far (rejected messages, limits reached).
  std::string Log() const;

 private:
  std::unique_ptr<ChildProcess> m_pBus;
  std::string m_strAddress;
  std::string m_strLog;
};

}  // namespace QelTest
