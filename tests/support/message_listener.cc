/*
 * Runs qel-studentctl listen in a shell that redirects its output to a file in a temporary folder.
 * HeardUntilNow posts a marker message with gdbus and returns the bytes between the previous
 * marker and this one; the destructor ends the listener and removes the folder.
 */
#include "message_listener.h"

#include <signal.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "ipc_daemon.h"

namespace QelTest {
namespace {

const char kMarker[] = "end-of-heard";

}  // namespace

MessageListener::MessageListener()
    : m_dir(MakeTempDir("heard")),
      m_child({"sh", "-c",
               "exec '" + StudentDaemonProcess::ControlPath() + "' listen > '" + m_dir +
                   "/heard'"}) {}

MessageListener::~MessageListener() {
  m_child.Kill(SIGTERM);
  m_child.Wait();
  RemovePath(m_dir);
}

std::string MessageListener::HeardUntilNow() {
  // gdbus uses --system, so the marker reaches the daemon only when this process's system bus is
  // the daemon's bus.
  EXPECT_EQ(0, RunCommand({"gdbus", "call", "--system", "--dest", "net.qelvane.QEL.Student",
                           "--object-path", "/net/qelvane/QEL/Student", "--method",
                           "net.qelvane.QEL.Student.PostMessage", "0", kMarker})
                   .status);
  const std::string marker = std::string("OnMessage 0 ") + kMarker + "\n";
  std::string heard;
  std::size_t at = std::string::npos;
  EXPECT_TRUE(WaitUntil([&] {
    heard = ReadFile(m_dir + "/heard");
    at = heard.find(marker, m_read);
    return at != std::string::npos;
  })) << heard;
  // If the marker was not heard in time, returns everything past the previous read point and
  // leaves m_read as it was, so the next call reads these bytes again.
  if (at == std::string::npos) {
    return heard.substr(std::min(m_read, heard.size()));
  }
  const std::string since = heard.substr(m_read, at - m_read);
  // Moves past this marker, so the next call starts after it.
  m_read = at + marker.size();
  return since;
}

}  // namespace QelTest
