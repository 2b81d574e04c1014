// Two machines of a school lab on one wire, for tests of what crosses the network (teacher
// discovery): the test process becomes the student's machine in a network namespace of its own,
// a second namespace is the teacher's machine, and a virtual Ethernet pair joins them, with
// multicast as on a real LAN. Each machine gets its own Avahi daemon on its own system bus:
//
//   QelTest::LabNetwork lab;
//   ASSERT_TRUE(lab.Start());                  // root only; this process stays on the lab wire
//   QelTest::AvahiDaemon studentAvahi, teacherAvahi;
//   ASSERT_TRUE(studentAvahi.Start(dir + "/s", QelTest::LabNetwork::kStudentSide, {}));
//   ASSERT_TRUE(teacherAvahi.Start(dir + "/t", QelTest::LabNetwork::kTeacherSide,
//                                  lab.OnTeacherMachine()));
//   ... programs get DBUS_SYSTEM_BUS_ADDRESS=studentAvahi.busAddress() ...
//
// Nothing of the machine's own network is touched: the wire lives only in the two namespaces
// and goes with them. Needs root, and a root folder that is a mount point (as on every real
// machine; a chroot needs its root bind-mounted onto itself, as scripts/pristine-test does).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "private_bus.h"
#include "qel_test_util.h"

namespace QelTest {

class LabNetwork {
 public:
  static constexpr const char* kStudentSide = "lab-student";
  static constexpr const char* kTeacherSide = "lab-teacher";
  static constexpr const char* kStudentAddress = "10.77.0.2";
  static constexpr const char* kTeacherAddress = "10.77.0.1";

  LabNetwork() = default;
  ~LabNetwork();
  LabNetwork(const LabNetwork&) = delete;
  LabNetwork& operator=(const LabNetwork&) = delete;

  // Moves this process into a new network namespace (for good: only a test binary of its own
  // should call it, before it starts threads that use the network) and builds the wire.
  bool Start();
  // The command prefix that runs a program on the teacher's machine.
  std::vector<std::string> OnTeacherMachine() const;

 private:
  std::unique_ptr<ChildProcess> m_pTeacherMachine;  // holds the teacher's namespace open
};

// avahi-daemon as the package runs it, but on a bus and an interface given by the test, with a
// private /run so that it never meets the machine's own Avahi.
class AvahiDaemon {
 public:
  AvahiDaemon() = default;
  ~AvahiDaemon();
  AvahiDaemon(const AvahiDaemon&) = delete;
  AvahiDaemon& operator=(const AvahiDaemon&) = delete;

  // dir: a fresh folder for the bus and the daemon's files; prefix: the machine to run on.
  bool Start(const std::string& dir, const std::string& interface,
             const std::vector<std::string>& prefix);
  // The daemon alone stops, or starts again on the same bus, as at a boot or an upgrade of Avahi.
  void StopDaemon();
  bool StartDaemon();
  // The daemon and its bus.
  void Stop();
  const std::string& busAddress() const { return m_Bus.address(); }
  std::string Log() const;

 private:
  PrivateBus m_Bus;
  std::unique_ptr<ChildProcess> m_pDaemon;
  std::string m_strDir;
  std::vector<std::string> m_Prefix;
};

}  // namespace QelTest
