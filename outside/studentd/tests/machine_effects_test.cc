// What the daemon does to the machine and tells the administrator: the USB storage rule follows
// the stored machine setting, across restarts; connections and stored settings are level-1 log
// lines.
#include <sys/stat.h>

#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "ipc_test_support.h"
#include "log_watch.h"

namespace StudentDaemonTest {
namespace {

namespace P = QELStudentProtocol;

class StudentdMachineTest : public StudentdTest {
 protected:
  std::string RulePath() const {
    return m_strConfigDir + "/polkit-rules/50-qelvane-usb-storage.rules";
  }
  int SaveUsb(int enabled) {
    int result = -100;
    EXPECT_EQ(0, m_pApi->HardWareControl(SystemSettingXml(enabled), result));
    return result;
  }
  bool Restart() { return m_Daemon.Stop() && m_Daemon.Start(m_strConfigDir); }
};

TEST_F(StudentdMachineTest, UsbStorageOffWritesTheRuleAndOnRemovesIt) {
  EXPECT_FALSE(QelTest::FileExists(RulePath()));
  ASSERT_EQ(P::RESULT_OK, SaveUsb(0));
  const std::string rule = QelTest::ReadFile(RulePath());
  EXPECT_NE(std::string::npos, rule.find("action.id.indexOf(\"org.freedesktop.udisks2.\") == 0"));
  EXPECT_NE(std::string::npos, rule.find("subject.user != \"root\""));
  EXPECT_NE(std::string::npos, rule.find("polkit.Result.NO"));
  struct stat st {};
  ASSERT_EQ(0, stat(RulePath().c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
  EXPECT_EQ(getuid(), st.st_uid);

  // A refused text changes neither the setting nor the rule.
  int result = -100;
  EXPECT_EQ(0, m_pApi->HardWareControl("<QELSystemSetting><USB", result));
  EXPECT_EQ(P::RESULT_INVALID, result);
  EXPECT_TRUE(QelTest::FileExists(RulePath()));

  ASSERT_EQ(P::RESULT_OK, SaveUsb(1));
  EXPECT_FALSE(QelTest::FileExists(RulePath()));
  ASSERT_EQ(P::RESULT_OK, SaveUsb(1)) << "removing a rule that is not there is no failure";
}

TEST_F(StudentdMachineTest, RestartAppliesTheStoredSetting) {
  ASSERT_EQ(P::RESULT_OK, SaveUsb(0));
  // The rule lost while the daemon was away (a reinstall of polkit, a hand) comes back.
  ASSERT_TRUE(m_Daemon.Stop());
  QelTest::RemovePath(RulePath());
  ASSERT_TRUE(m_Daemon.Start(m_strConfigDir));
  EXPECT_TRUE(QelTest::FileExists(RulePath()));

  // The setting changed while it was away (Wardkeep's import by root) takes effect at start.
  ASSERT_TRUE(m_Daemon.Stop());
  QelTest::WriteFile(StoredFile(LibQELData::QEL_SYSTEM_SETTING), SystemSettingXml(1));
  ASSERT_TRUE(m_Daemon.Start(m_strConfigDir));
  EXPECT_FALSE(QelTest::FileExists(RulePath()));

  // A setting it cannot read leaves the rule as it is.
  ASSERT_EQ(P::RESULT_OK, SaveUsb(0));
  ASSERT_TRUE(m_Daemon.Stop());
  QelTest::WriteFile(StoredFile(LibQELData::QEL_SYSTEM_SETTING), "not a document");
  ASSERT_TRUE(m_Daemon.Start(m_strConfigDir));
  EXPECT_TRUE(QelTest::FileExists(RulePath()));
}

TEST_F(StudentdMachineTest, ConnectsDisconnectsAndStoredSettingsAreLevelOneLines) {
  QelTest::LogWatch log("qel-studentd");
  RegisterRecorder();
  EXPECT_TRUE(log.HasLine(" connected", 1)) << log.Written();
  int result = -100;
  ASSERT_EQ(0, m_pApi->SaveLocalTabNavPolicy(TabNavXml("Tools"), result));
  EXPECT_TRUE(log.HasLine("stored " + StoredFile(LibQELData::LUMADECK), 1)) << log.Written();
  ASSERT_EQ(0, m_pApi->RegisterCallBack(nullptr));
  EXPECT_TRUE(log.HasLine(" disconnected (unregistered)", 1)) << log.Written();

  // A program that registers and ends without unregistering.
  RunTestClient(g_getenv("DBUS_SYSTEM_BUS_ADDRESS"), {"register", "1"}, false);
  EXPECT_TRUE(QelTest::WaitUntil([&] { return log.HasLine(" disconnected (left the bus)", 1); },
                                 QelTest::Millis(10000)))
      << log.Written();
}

}  // namespace
}  // namespace StudentDaemonTest
