#include "private_bus.h"

#include <glib.h>

#include <csignal>

#include <gtest/gtest.h>

namespace QelTest {

namespace {

constexpr const char* kStockConfig = "/usr/share/dbus-1/system.conf";
constexpr const char* kInstalledPolicies = "/usr/share/dbus-1/system.d/";
constexpr const char* kPolicyName = "net.qelvane.QEL.Student.conf";

}  // namespace

PrivateBus::~PrivateBus() { Stop(); }

bool PrivateBus::Start(const std::string& dir, const std::vector<std::string>& installedPolicies) {
  const std::string socket = dir + "/bus";
  std::string config = ReadFile(kStockConfig);
  const size_t from = config.find("<listen>");
  const size_t to = config.find("</listen>", from);
  const std::string policy =
      ReadFile(std::string(QEL_ROOT "/usr/share/dbus-1/system.d/") + kPolicyName);
  if (from == std::string::npos || to == std::string::npos || policy.empty()) {
    ADD_FAILURE() << "no " << kStockConfig << " with a listen address, or no staged policy";
    return false;
  }
  config.replace(from, to + std::string("</listen>").size() - from,
                 "<listen>unix:path=" + socket + "</listen>");
  // The stock file includes "system.d" next to itself: here, the staged policy and the installed
  // ones asked for.
  WriteFile(dir + "/system.conf", config);
  WriteFile(dir + "/system.d/" + kPolicyName, policy);
  for (const std::string& name : installedPolicies) {
    const std::string text = ReadFile(kInstalledPolicies + name);
    if (text.empty()) {
      ADD_FAILURE() << "no " << kInstalledPolicies << name << " (scripts/deps installs it)";
      return false;
    }
    WriteFile(dir + "/system.d/" + name, text);
  }
  m_strLog = dir + "/bus.log";
  // Only how the process runs differs from the service: in the foreground, logging to a file.
  gchar* quotedConfig = g_shell_quote((dir + "/system.conf").c_str());
  gchar* quotedLog = g_shell_quote(m_strLog.c_str());
  m_pBus = std::make_unique<ChildProcess>(std::vector<std::string>{
      "sh", "-c",
      std::string("exec dbus-daemon --config-file=") + quotedConfig +
          " --nofork --nopidfile --nosyslog 2>>" + quotedLog});
  g_free(quotedConfig);
  g_free(quotedLog);
  m_strAddress = "unix:path=" + socket;
  return m_pBus->started() && WaitUntil([&] { return AcceptsConnections(socket); });
}

void PrivateBus::Stop() {
  if (!m_pBus) return;
  m_pBus->Kill(SIGTERM);
  m_pBus->Wait();
  m_pBus.reset();
}

std::string PrivateBus::Log() const { return m_strLog.empty() ? "" : ReadFile(m_strLog); }

}  // namespace QelTest
