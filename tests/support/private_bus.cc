#include "private_bus.h"

#include <csignal>

namespace QelTest {

PrivateBus::~PrivateBus() { Stop(); }

bool PrivateBus::Start(const std::string& dir) {
  const std::string socket = dir + "/bus";
  WriteFile(dir + "/bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=" + socket + "</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>\n");
  m_pBus = std::make_unique<ChildProcess>(std::vector<std::string>{
      "dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork", "--nopidfile"});
  m_strAddress = "unix:path=" + socket;
  return m_pBus->started() && WaitUntil([&] { return AcceptsConnections(socket); });
}

void PrivateBus::Stop() {
  if (!m_pBus) return;
  m_pBus->Kill(SIGTERM);
  m_pBus->Wait();
  m_pBus.reset();
}

}  // namespace QelTest
