// A client of the student daemon that records every callback it hears (qel-studentctl listen), for
// tests of what a program posts. Messages arrive in order, so what was heard before a marker
// posted now is everything posted before it.
//
//   QelTest::MessageListener listener;
//   ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));
//   ... the program saves and posts ...
//   EXPECT_EQ("OnMessage 0 Pinwell\n", listener.HeardUntilNow());
#pragma once

#include <cstddef>
#include <string>

#include "qel_test_util.h"

namespace QelTest {

class MessageListener {
 public:
  MessageListener();
  ~MessageListener();
  MessageListener(const MessageListener&) = delete;
  MessageListener& operator=(const MessageListener&) = delete;

  // Posts a marker and returns, once the marker is heard, every line heard before it since the
  // previous call (one line per callback, "OnMessage CODE TEXT" for a message).
  std::string HeardUntilNow();

 private:
  std::string m_dir;
  ChildProcess m_child;
  std::size_t m_read = 0;  // bytes of the file returned by earlier calls, their markers included
};

}  // namespace QelTest
