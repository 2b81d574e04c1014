// Teachers found on a lab network: the teacher's machine and the student's machine, each with
// its own Avahi daemon on its own system bus, joined by a virtual wire. The teacher service
// announces itself, the student daemon lists it beside the configured teachers, connects to the
// address it resolved, and follows the teacher and Avahi as they come and go.
#include <gtest/gtest.h>

#include "IPCStudentAPI.h"
#include "LibQELDataCommon.h"
#include "ipc_test_support.h"
#include "lab_network.h"
#include "log_watch.h"
#include "teacher_fixture.h"

namespace StudentDaemonTest {
namespace {

using QelTest::LabNetwork;
using QelTest::Millis;
using QelTest::WaitUntil;

// Multicast answers come within a second or two; a teacher that leaves says goodbye at once.
constexpr Millis kNetworkTimeout(20000);

class TeacherDiscoveryTest : public TeacherTest::TeacherFixture {
 protected:
  void SetUp() override {
    TeacherFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_Lab.Start());
    const char* bus = g_getenv(QelTest::kStudentBusVariable);
    ASSERT_NE(nullptr, bus);
    m_strBusBefore = bus;
    ASSERT_TRUE(m_StudentAvahi.Start(m_strDir + "/student-machine", LabNetwork::kStudentSide, {}));
    ASSERT_TRUE(m_TeacherAvahi.Start(m_strDir + "/teacher-machine", LabNetwork::kTeacherSide,
                                     m_Lab.OnTeacherMachine()));
    m_strConfigDir = m_strDir + "/etc/";
    QelTest::MakeDirs(m_strConfigDir);
    QelTest::WriteFile(m_strConfigDir + LibQELData::STUDENT_INFO, StudentInfoXml("S1", "Anna"));
    QelTest::WriteFile(m_strConfigDir + "TeacherCA.pem", QelTest::ReadFile(m_strCa + "/ca.pem"));
    // A teacher the administrator configured, listed with the discovered ones.
    QelTest::WriteFile(m_strConfigDir + LibQELData::TEACHER_INFO,
                       "<TeacherInfo><Teacher Name=\"Mr Quill\" Address=\"10.77.0.9:9\"/>"
                       "</TeacherInfo>");
  }
  void TearDown() override {
    if (m_pApi != nullptr) {
      IPCAPI::UninitializeQELLibrary(m_pApi);
    }
    m_Daemon.Stop();
    g_setenv(QelTest::kStudentBusVariable, m_strBusBefore.c_str(), TRUE);
    TeacherFixture::TearDown();
    m_TeacherAvahi.Stop();
    m_StudentAvahi.Stop();
  }

  // The daemon, Avahi and the programs share the student machine's one system bus.
  void StartStudent() {
    g_setenv(QelTest::kStudentBusVariable, m_StudentAvahi.busAddress().c_str(), TRUE);
    QelTest::StudentDaemonConfig config;
    config.configDir = m_strConfigDir;
    config.busAddress = m_StudentAvahi.busAddress();
    ASSERT_TRUE(m_Daemon.Start(config));
    ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &m_pApi));
    ASSERT_EQ(0, m_pApi->RegisterCallBack(&m_Recorder));
    ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));
  }
  void StartAnnouncedTeacher() {
    TeacherTest::TeacherMachine machine;
    machine.listen = std::string(LabNetwork::kTeacherAddress) + ":0";
    machine.systemBus = m_TeacherAvahi.busAddress();
    machine.prefix = m_Lab.OnTeacherMachine();
    ASSERT_TRUE(StartTeacher("Ms Rowan", machine));
  }

  // The teachers SearchTeacher offers, as its callback lists them.
  std::string Search() {
    m_Recorder.Clear();
    EXPECT_EQ(0, m_pApi->SearchTeacher());
    std::string found;
    WaitUntil([&] {
      for (const CallbackEvent& event : m_Recorder.Events()) {
        if (event.text.rfind("SearchTeacherCallBack(", 0) == 0) {
          found = event.text;
        }
      }
      return !found.empty();
    });
    return found;
  }
  bool Offers(const std::string& expected) {
    return WaitUntil([&] { return Search() == "SearchTeacherCallBack(" + expected + ")"; },
                     kNetworkTimeout);
  }

  LabNetwork m_Lab;
  QelTest::AvahiDaemon m_StudentAvahi;
  QelTest::AvahiDaemon m_TeacherAvahi;
  std::string m_strConfigDir;
  std::string m_strBusBefore;  // the test program's bus (ipc_test_support.h)
  QelTest::StudentDaemonProcess m_Daemon;
  IPCAPI::IPCStudentAPI* m_pApi = nullptr;
  CallbackRecorder m_Recorder;
};

TEST_F(TeacherDiscoveryTest, AnnouncedTeacherIsListedReachedAndForgottenWhenItLeaves) {
  StartStudent();
  EXPECT_EQ("SearchTeacherCallBack(Mr Quill)", Search());

  StartAnnouncedTeacher();
  ASSERT_TRUE(Offers("Mr Quill,Ms Rowan")) << Search() << m_StudentAvahi.Log();

  // Connected through the address Avahi resolved, with the certificate checked as always.
  ASSERT_EQ(0, m_pApi->ConnectTeacher("Ms Rowan"));
  const std::string connected =
      "ConnectTeacherCallBack(Ms Rowan," + std::to_string(IPCAPI::CONNECTION_CONNECTED) + ")";
  EXPECT_EQ(connected, m_Recorder.WaitFor(connected, kNetworkTimeout).text) << TeacherLog();
  const TeacherTest::ConsoleResult students = Console({"students"});
  EXPECT_NE(std::string::npos, students.out.find("S1")) << students.out;

  // A teacher whose service ends withdraws its announcement, and leaves the list.
  m_pTeacher->Kill(SIGTERM);
  ASSERT_TRUE(m_pTeacher->Wait());
  EXPECT_TRUE(Offers("Mr Quill")) << Search();
}

TEST_F(TeacherDiscoveryTest, DiscoveryFollowsAvahiAsItStopsAndStartsAgain) {
  StartAnnouncedTeacher();
  // The student machine's Avahi starts after the daemon, as it may at boot.
  m_StudentAvahi.StopDaemon();
  QelTest::LogWatch log("qel-studentd");
  StartStudent();
  EXPECT_TRUE(WaitUntil([&] { return log.HasLine("teachers are not discovered", 2); }))
      << log.Written();
  EXPECT_EQ("SearchTeacherCallBack(Mr Quill)", Search());

  ASSERT_TRUE(m_StudentAvahi.StartDaemon());
  EXPECT_TRUE(Offers("Mr Quill,Ms Rowan")) << Search() << log.Written();

  // Restarted under the daemon, as an upgrade of Avahi does: found again once it runs.
  m_StudentAvahi.StopDaemon();
  EXPECT_TRUE(Offers("Mr Quill")) << Search();
  ASSERT_TRUE(m_StudentAvahi.StartDaemon());
  EXPECT_TRUE(Offers("Mr Quill,Ms Rowan")) << Search() << log.Written();

  // The teacher's Avahi restarted: the service announces itself again.
  m_TeacherAvahi.StopDaemon();
  EXPECT_TRUE(Offers("Mr Quill")) << Search();
  ASSERT_TRUE(m_TeacherAvahi.StartDaemon());
  EXPECT_TRUE(Offers("Mr Quill,Ms Rowan")) << Search() << TeacherLog();
}

}  // namespace
}  // namespace StudentDaemonTest
