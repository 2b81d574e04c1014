#include "private_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

namespace QelTest {

namespace {

constexpr const char* kStockConfig = "/usr/share/dbus-1/system.conf";
constexpr const char* kStockPolicies = "/usr/share/dbus-1/system.d";
constexpr const char* kPolicyName = "net.qelvane.QEL.Student.conf";

// The policies of the other installed packages (Avahi's among them), as the system bus reads
// them: without them the bus would refuse what the machine allows.
void CopyStockPolicies(const std::string& to) {
  GDir* dir = g_dir_open(kStockPolicies, 0, nullptr);
  if (dir == nullptr) {
    return;
  }
  for (const gchar* name = g_dir_read_name(dir); name != nullptr; name = g_dir_read_name(dir)) {
    if (g_str_has_suffix(name, ".conf") && g_strcmp0(name, kPolicyName) != 0) {
      WriteFile(to + "/" + name, ReadFile(std::string(kStockPolicies) + "/" + name));
    }
  }
  g_dir_close(dir);
}

std::string g_processBus;  // made the process's system bus by StartAsStudentBus

}  // namespace

PrivateBus::~PrivateBus() { Stop(); }

std::string PrivateBus::ProcessBusAddress() { return g_processBus; }

bool PrivateBus::Start(const std::string& dir) {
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
  // The stock file includes "system.d" next to itself: here, what the machine's holds, with the
  // staged policy in place of an installed one.
  WriteFile(dir + "/system.conf", config);
  WriteFile(dir + "/system.d/" + kPolicyName, policy);
  CopyStockPolicies(dir + "/system.d");
  m_strLog = dir + "/bus.log";
  // Only how the process runs differs from the service: in the foreground, logging to a file,
  // with the machine's users even when the test sees others (nss_wrapper): the bus drops to its
  // own user by name.
  gchar* quotedConfig = g_shell_quote((dir + "/system.conf").c_str());
  gchar* quotedLog = g_shell_quote(m_strLog.c_str());
  m_pBus = std::make_unique<ChildProcess>(std::vector<std::string>{
      "sh", "-c",
      std::string("exec env -u LD_PRELOAD -u NSS_WRAPPER_PASSWD -u NSS_WRAPPER_GROUP "
                  "dbus-daemon --config-file=") +
          quotedConfig +
          " --nofork --nopidfile --nosyslog 2>>" + quotedLog});
  g_free(quotedConfig);
  g_free(quotedLog);
  m_strAddress = "unix:path=" + socket;
  return m_pBus->started() && WaitUntil([&] { return AcceptsConnections(socket); });
}

bool PrivateBus::StartAsStudentBus() {
  if (geteuid() != 0) {
    std::fprintf(stderr, "a bus like the system bus drops to its own user: run this as root\n");
    return false;
  }
  m_strOwnDir = MakeTempDir("student-bus");
  // The bus's own user and the students reach the socket in here.
  if (chmod(m_strOwnDir.c_str(), 0755) != 0 || !Start(m_strOwnDir)) {
    std::fprintf(stderr, "cannot start a bus like the system bus in %s (build and stage first)\n",
                 m_strOwnDir.c_str());
    return false;
  }
  const char* before = g_getenv(kStudentBusVariable);
  m_bHadBusBefore = before != nullptr;
  m_strBusBefore = before != nullptr ? before : "";
  g_setenv(kStudentBusVariable, m_strAddress.c_str(), TRUE);
  g_processBus = m_strAddress;
  return true;
}

void PrivateBus::Stop() {
  if (m_pBus) {
    m_pBus->Kill(SIGTERM);
    m_pBus->Wait();
    m_pBus.reset();
  }
  if (!m_strOwnDir.empty()) {
    RemovePath(m_strOwnDir);
    if (m_bHadBusBefore) {
      g_setenv(kStudentBusVariable, m_strBusBefore.c_str(), TRUE);
    } else {
      g_unsetenv(kStudentBusVariable);
    }
    if (g_processBus == m_strAddress) {
      g_processBus.clear();
    }
  }
  m_strOwnDir.clear();
}

std::string PrivateBus::Log() const { return m_strLog.empty() ? "" : ReadFile(m_strLog); }

}  // namespace QelTest
