/*
 * Builds settings texts by filling data-library objects and serialising them, and provides a
 * fixture that starts a daemon on a fresh temporary configuration folder and opens one library
 * handle on it. SetUp starts the daemon before it initialises the library, and TearDown undoes
 * these steps in reverse order.
 */
#include "IpcTestSupport.h"

#include "LibQELData.h"
#include "LibQELDataCommon.h"

namespace StudentDaemonTest {

using namespace LibQELData;

namespace {

// A nonzero Save2String status fails the test, but whatever text was produced is still returned.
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

// Only the category name varies, so texts built from different names differ, and the tests compare
// them against stored files.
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

// Any failing ASSERT ends SetUp at that point, and gtest still runs TearDown afterwards.
void StudentdTest::SetUp() {
  m_strConfigDir = QelTest::MakeTempDir("studentd") + "/";
  ASSERT_TRUE(m_Daemon.Start(m_strConfigDir));
  ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &m_pApi));
  ASSERT_NE(nullptr, m_pApi);
}

// The handle is released while the daemon still runs, and the folder is removed only after the
// daemon has stopped.
void StudentdTest::TearDown() {
  IPCAPI::UninitializeQELLibrary(m_pApi);
  m_Daemon.Stop();
  QelTest::RemovePath(m_strConfigDir);
}

// count is the total number of registrations the daemon must list, not how many this call adds.
void StudentdTest::RegisterRecorder(size_t count) {
  ASSERT_EQ(0, m_pApi->RegisterCallBack(&m_Recorder));
  ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(count));
}

void StudentdTest::WriteTeacherList(const std::string& xml) {
  QelTest::WriteFile(m_strConfigDir + TEACHER_INFO, xml);
}

}  // namespace StudentDaemonTest
