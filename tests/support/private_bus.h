// A D-Bus daemon of the test's own that admits every local user, so that a client run as another
// user (setpriv) reaches the same daemon as the test:
//
//   QelTest::PrivateBus bus;
//   ASSERT_TRUE(bus.Start(dir));             // dir must be reachable by that user
//   config.busAddress = bus.address();       // the student daemon on this bus
#pragma once

#include <memory>
#include <string>

#include "qel_test_util.h"

namespace QelTest {

class PrivateBus {
 public:
  PrivateBus() = default;
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Writes the bus configuration into dir, starts the bus and waits for its socket.
  bool Start(const std::string& dir);
  void Stop();
  const std::string& address() const { return m_strAddress; }

 private:
  std::unique_ptr<ChildProcess> m_pBus;
  std::string m_strAddress;
};

}  // namespace QelTest
