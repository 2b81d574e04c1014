/*
 * Builds the XML texts the daemon reads. Each one is filled in through a LibQELData class and
 * written out with Save2String. It also runs qel-ipc-test-client, either to completion or in the
 * background, optionally as uid 65534, with the private bus address passed in its environment. A
 * global environment starts that bus before the first test. StudentdTest starts a daemon in a
 * fresh temporary config directory, opens a library handle on it, and undoes both in reverse
 * order.
 */
#include "ipc_test_support.h"

#include <signal.h>
#include <sys/stat.h>

#include <sstream>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "other_user.h"

namespace StudentDaemonTest {

using namespace LibQELData;

namespace {

// A failed save records a test failure but still returns whatever text xml holds.
std::string TextOf(CQELDataProvider& data) {
  std::string xml;
  EXPECT_EQ(0, data.Save2String(xml));
  return xml;
}

}  // namespace

std::string StudentInfoXml(const std::string& id, const std::string& name) {
  CStudentInfoData info;
  info.SetStudentID(id);
  info.SetStudentName(name);
  return TextOf(info);
}

// One category with the given name holding one enabled Calculator entry.
std::string TabNavXml(const std::string& category) {
  CLumadeckData data;
  auto* cat = new CCategory();
  cat->SetName(category);
  cat->SetCategoryIcon("category_tools.png");
  auto* app = new CApplicationInfo();
  app->SetName("Calculator");
  app->SetPath("/usr/bin/galculator");
  app->SetEnable(1);
  cat->GetPApplicationInfoList()->push_back(app);
  data.GetPCategoryInfoList()->push_back(cat);
  return TextOf(data);
}

// Auto lock off, manual lock on, and the status locked or unlocked as asked.
std::string ScheduleXml(bool manuallyLocked) {
  CLockScheduleData schedule;
  schedule.SetAutoLock(0);
  schedule.SetManualLock(1);
  schedule.SetLockStatus(manuallyLocked ? LOCK_STATUS_LOCKED : LOCK_STATUS_UNLOCKED);
  return TextOf(schedule);
}

std::string SystemSettingXml(int usbEnabled) {
  CQELSystemSettingData setting;
  setting.SetUSBStorageenabled(usbEnabled);
  return TextOf(setting);
}

// Kept as text because AsOtherUser takes its uid as a string.
const char* const kStudentUid = "65534";

namespace {

// For a non-student run, {"post", "1", "hi"} becomes {"env", "DBUS_SYSTEM_BUS_ADDRESS=<address>",
// QEL_TEST_CLIENT, "post", "1", "hi"}. For a student run, the same variable is handed to
// AsOtherUser with the client's argv.
std::vector<std::string> TestClientArgv(const std::string& busAddress,
                                        const std::vector<std::string>& commands,
                                        bool asStudent) {
  std::vector<std::string> client = {QEL_TEST_CLIENT};
  client.insert(client.end(), commands.begin(), commands.end());
  const std::string bus = "DBUS_SYSTEM_BUS_ADDRESS=" + busAddress;
  if (asStudent) {
    return QelTest::AsOtherUser(kStudentUid, {bus}, client);
  }
  client.insert(client.begin(), {"env", bus});
  return client;
}

}  // namespace

// Expects exit status 0 and prints the client's output on failure. It returns stdout split into
// lines, one "NAME RETURN RESULT" per command.
std::vector<std::string> RunTestClient(const std::string& busAddress,
                                       const std::vector<std::string>& commands,
                                       bool asStudent) {
  QelTest::CommandResult r = QelTest::RunCommand(TestClientArgv(busAddress, commands, asStudent));
  EXPECT_EQ(0, r.status) << r.out << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::unique_ptr<QelTest::ChildProcess> StartTestClient(const std::string& busAddress,
                                                       const std::vector<std::string>& commands,
                                                       bool asStudent,
                                                       const std::string& outFile) {
  // Each argument is shell-quoted so spaces and quotes survive sh. exec replaces the shell with
  // the command. Stdout goes to outFile to be read later.
  std::string script = "exec";
  for (const std::string& arg : TestClientArgv(busAddress, commands, asStudent)) {
    gchar* quoted = g_shell_quote(arg.c_str());
    script += std::string(" ") + quoted;
    g_free(quoted);
  }
  gchar* quotedOut = g_shell_quote(outFile.c_str());
  script += std::string(" >") + quotedOut;
  g_free(quotedOut);
  return std::make_unique<QelTest::ChildProcess>(std::vector<std::string>{"sh", "-c", script});
}

namespace {

// Started before the first test, so nothing in the process has reached another bus yet.
class StockBusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(m_Bus.StartAsStudentBus()); }
  void TearDown() override {
    // GDBus ends a process with SIGTERM when its shared bus connection closes; a test that
    // reached the bus through g_bus_get() must not die of the bus stopping after the last test.
    GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (shared != nullptr) {
      g_dbus_connection_set_exit_on_close(shared, FALSE);
      g_object_unref(shared);
    }
    // Stopped only after exit-on-close is turned off on the shared connection.
    m_Bus.Stop();
  }

 private:
  PrivateBus m_Bus;
};

::testing::Environment* const kStockBus =
    ::testing::AddGlobalTestEnvironment(new StockBusEnvironment);

}  // namespace

void StudentdTest::SetUp() {
  // The trailing slash lets config file names be appended directly.
  m_strConfigDir = QelTest::MakeTempDir("studentd") + "/";
  ASSERT_TRUE(m_Daemon.Start(m_strConfigDir));
  ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &m_pApi));
  ASSERT_NE(nullptr, m_pApi);
}

void StudentdTest::TearDown() {
  // Reverse of SetUp: the handle is released before the daemon stops and its directory is removed.
  IPCAPI::UninitializeQELLibrary(m_pApi);
  m_Daemon.Stop();
  QelTest::RemovePath(m_strConfigDir);
}

// The daemon's client count must reach count, which includes any clients registered before this
// one.
void StudentdTest::RegisterRecorder(size_t count) {
  ASSERT_EQ(0, m_pApi->RegisterCallBack(&m_Recorder));
  ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(count));
}

void StudentdTest::WriteTeacherList(const std::string& xml) {
  QelTest::WriteFile(m_strConfigDir + TEACHER_INFO, xml);
}

}  // namespace StudentDaemonTest
