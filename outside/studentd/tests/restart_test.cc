// The library without a daemon, before it starts and across a restart; stored settings survive
// a killed daemon.
#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "ipc_test_support.h"

namespace StudentDaemonTest {
namespace {

namespace P = QELStudentProtocol;
using IPCAPI::IPCStudentAPI;
using QelTest::StudentDaemonProcess;

// With the daemon stopped, every call must return nonzero and also set its result nonzero. result
// starts at 0, so an out value left untouched fails the check.
TEST_F(StudentdTest, WithoutDaemonEveryCallFailsWithResultSet) {
  ASSERT_TRUE(m_Daemon.Stop());
  struct Case {
    const char* name;
    std::function<int(IPCStudentAPI*, int&)> call;
  } cases[] = {
      {"GetConnectedTeacher",
       [](IPCStudentAPI* a, int& r) {
         std::string t;
         return a->GetConnectedTeacher(t, r);
       }},
      {"DisconnectStudent", [](IPCStudentAPI* a, int& r) { return a->DisconnectStudent(r); }},
      {"SaveStudentInfo",
       [](IPCStudentAPI* a, int& r) { return a->SaveStudentInfo(StudentInfoXml("1", "a"), r); }},
      {"SaveLocalTabNavPolicy",
       [](IPCStudentAPI* a, int& r) { return a->SaveLocalTabNavPolicy(TabNavXml("c"), r); }},
      {"SaveLocalSchedulePolicy",
       [](IPCStudentAPI* a, int& r) { return a->SaveLocalSchedulePolicy(ScheduleXml(true), r); }},
      {"HardWareControl",
       [](IPCStudentAPI* a, int& r) { return a->HardWareControl(SystemSettingXml(0), r); }},
      {"VerifyUserPassword",
       [](IPCStudentAPI* a, int& r) { return a->VerifyUserPassword("root", "pw", r); }},
      {"SearchTeacher", [](IPCStudentAPI* a, int& r) { return r = a->SearchTeacher(); }},
      {"ConnectTeacher", [](IPCStudentAPI* a, int& r) { return r = a->ConnectTeacher("T"); }},
      {"PostMessage", [](IPCStudentAPI* a, int& r) { return r = a->PostMessage(0, "Pinwell"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int result = 0;
    EXPECT_NE(0, c.call(m_pApi, result));
    EXPECT_NE(0, result);
  }
}

// A handle made while no daemon runs initialises fine but cannot register. Once the daemon starts,
// the handle appears as its one client and receives messages without registering again.
TEST_F(StudentdTest, ProgramStartedBeforeTheDaemonGetsCallbacks) {
  ASSERT_TRUE(m_Daemon.Stop());
  IPCStudentAPI* early = nullptr;
  ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &early));
  CallbackRecorder recorder;
  EXPECT_NE(0, early->RegisterCallBack(&recorder)) << "no daemon to register with yet";
  ASSERT_TRUE(m_Daemon.Start(m_strConfigDir));
  // The message must wait until the registration is listed, or it could be sent before the handle
  // is listening.
  ASSERT_TRUE(StudentDaemonProcess::WaitForClients(1));
  ASSERT_EQ(0, StudentDaemonProcess::Control({"message", "0", "Pinwell"}).status);
  EXPECT_EQ("OnMessage(0,Pinwell)", recorder.WaitFor("OnMessage(0,Pinwell)").text);
  IPCAPI::UninitializeQELLibrary(early);
}

// Kill, not Stop: the stored file must already be on disk before the daemon dies.
TEST_F(StudentdTest, KilledDaemonKeepsSettingsAndCallbacksResumeAfterRestart) {
  RegisterRecorder();
  int result = -100;
  ASSERT_EQ(0, m_pApi->SaveLocalTabNavPolicy(TabNavXml("Science"), result));
  ASSERT_EQ(P::RESULT_OK, result);
  ASSERT_TRUE(m_Daemon.Kill());
  EXPECT_EQ(TabNavXml("Science"), QelTest::ReadFile(StoredFile(LibQELData::LUMADECK)));

  ASSERT_TRUE(m_Daemon.Start(m_strConfigDir));
  // The same handle is listed again after the restart, without the test registering it.
  ASSERT_TRUE(StudentDaemonProcess::WaitForClients(1));
  // Drops the events from before the restart, so WaitFor sees only the new notice.
  m_Recorder.Clear();
  ASSERT_EQ(0, StudentDaemonProcess::Control({"tabnav-changed"}).status);
  EXPECT_EQ("NotifyTabNavPolicyChanged()",
            m_Recorder.WaitFor("NotifyTabNavPolicyChanged()").text);
  // The handle's calls work again on the restarted daemon.
  ASSERT_EQ(0, m_pApi->SaveLocalTabNavPolicy(TabNavXml("Games"), result));
  EXPECT_EQ(P::RESULT_OK, result);
}

}  // namespace
}  // namespace StudentDaemonTest
