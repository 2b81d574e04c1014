// Teacher search and the simulated connection, driven by the daemon's teacher list.
#include "QELStudentProtocol.h"
#include "ipc_test_support.h"
#include "log_watch.h"

namespace StudentDaemonTest {
namespace {

using QelTest::StudentDaemonProcess;

// The second teacher has an empty name and still keeps its place, which is why the callback shows
// two commas; list order is kept, and ConnectResult does not appear in a search answer.
TEST_F(StudentdTest, SearchAnswersWithTheListInOrder) {
  WriteTeacherList(
      "<TeacherInfo><Teacher Name=\"Mr Adeyemi\"/><Teacher Name=\"\"/>"
      "<Teacher Name=\"Ms Rowan\" ConnectResult=\"4\"/></TeacherInfo>");
  RegisterRecorder();
  ASSERT_EQ(0, m_pApi->SearchTeacher());
  EXPECT_EQ("SearchTeacherCallBack(Mr Adeyemi,,Ms Rowan)",
            m_Recorder.WaitFor("SearchTeacherCallBack(Mr Adeyemi,,Ms Rowan)").text);
}

// A ConnectResult of 11 lies beyond the states 0 to 10 used below, so the whole list is refused:
// SearchTeacher returns non-zero and the callback still comes, with no names.
TEST_F(StudentdTest, BadTeacherListAnswersEmptyAndFails) {
  WriteTeacherList("<TeacherInfo><Teacher Name=\"A\" ConnectResult=\"11\"/></TeacherInfo>");
  RegisterRecorder();
  EXPECT_NE(0, m_pApi->SearchTeacher());
  EXPECT_EQ("SearchTeacherCallBack()", m_Recorder.WaitFor("SearchTeacherCallBack()").text);
}

// An element with more attributes than any list needs is refused before it is parsed.
TEST_F(StudentdTest, TeacherListWithTooManyAttributesIsRefused) {
  // Builds 100 extra empty attributes, a0 to a99, so the element carries 101 in all.
  std::string attributes;
  for (int i = 0; i < 100; ++i) {
    attributes += " a" + std::to_string(i) + "=\"\"";
  }
  WriteTeacherList("<TeacherInfo><Teacher Name=\"A\"" + attributes + "/></TeacherInfo>");
  RegisterRecorder();
  EXPECT_NE(0, m_pApi->SearchTeacher());
  EXPECT_EQ("SearchTeacherCallBack()", m_Recorder.WaitFor("SearchTeacherCallBack()").text);
}

// Searches read the list once, and again only after it has changed.
TEST_F(StudentdTest, TeacherListIsReadAgainOnlyWhenItChanges) {
  WriteTeacherList("<TeacherInfo><Teacher Name=\"Ms Rowan\"/></TeacherInfo>");
  RegisterRecorder();
  QelTest::LogWatch daemonLog("qel-studentd");
  // Three searches on an unchanged file; Clear makes each WaitFor see only the callback of its own
  // search.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(0, m_pApi->SearchTeacher());
    m_Recorder.WaitFor("SearchTeacherCallBack(Ms Rowan)");
    m_Recorder.Clear();
  }
  WriteTeacherList("<TeacherInfo><Teacher Name=\"Mr Adeyemi\"/></TeacherInfo>");
  ASSERT_EQ(0, m_pApi->SearchTeacher());
  EXPECT_EQ("SearchTeacherCallBack(Mr Adeyemi)",
            m_Recorder.WaitFor("SearchTeacherCallBack(Mr Adeyemi)").text);
  // Each parse logs one ParseTeacherList >>Start line. One parse for the first read plus one after
  // the rewrite gives 2, which shows that the three repeated searches reused the parsed list.
  const std::string written = daemonLog.Written();
  size_t parses = 0;
  for (size_t at = written.find("ParseTeacherList >>Start"); at != std::string::npos;
       at = written.find("ParseTeacherList >>Start", at + 1)) {
    ++parses;
  }
  EXPECT_EQ(2u, parses);
}

// Every connection state can be produced from the list of simulated teachers.
TEST_F(StudentdTest, ConnectEndsInTheListedState) {
  std::string list = "<TeacherInfo>";
  // Teachers T0 to T10, each listing its own number as ConnectResult.
  for (int state = 0; state <= 10; ++state) {
    list += "<Teacher Name=\"T" + std::to_string(state) + "\" ConnectResult=\"" +
            std::to_string(state) + "\"/>";
  }
  WriteTeacherList(list + "</TeacherInfo>");
  RegisterRecorder();
  for (int state = 0; state <= 10; ++state) {
    const std::string name = "T" + std::to_string(state);
    SCOPED_TRACE(name);
    ASSERT_EQ(0, m_pApi->ConnectTeacher(name));
    // For T3 this is (T3,3): the connect callback and the status notice both carry the listed
    // state.
    const std::string args = "(" + name + "," + std::to_string(state) + ")";
    EXPECT_EQ("ConnectTeacherCallBack" + args,
              m_Recorder.WaitFor("ConnectTeacherCallBack" + args).text);
    EXPECT_EQ("NotifyTeacherStatusChanged" + args,
              m_Recorder.WaitFor("NotifyTeacherStatusChanged" + args).text);
  }
  // A name the daemon does not know is an invalid argument.
  ASSERT_EQ(0, m_pApi->ConnectTeacher("Nobody"));
  // ConnectTeacher still returns 0 for the unknown name; the error 9 arrives only in the callback.
  EXPECT_EQ("ConnectTeacherCallBack(Nobody,9)",
            m_Recorder.WaitFor("ConnectTeacherCallBack(Nobody,9)").text);
  // An empty name is refused at the call itself, so no callback is awaited.
  EXPECT_NE(0, m_pApi->ConnectTeacher(""));
}

TEST_F(StudentdTest, ConnectedTeacherUntilTheStudentDisconnects) {
  WriteTeacherList("<TeacherInfo><Teacher Name=\"Ms Rowan\"/></TeacherInfo>");
  RegisterRecorder();
  // Both outputs start at values no answer gives, so the checks below show that the call wrote
  // them.
  std::string teacher = "x";
  int status = -100;
  ASSERT_EQ(0, m_pApi->GetConnectedTeacher(teacher, status));
  // Status 1 stands for no teacher here and again after the disconnect below.
  EXPECT_EQ(1, status) << "none connected";

  ASSERT_EQ(0, m_pApi->ConnectTeacher("Ms Rowan"));
  // The test waits for the notice with status 2 before asking for the connected teacher, so the
  // query cannot race the connection.
  ASSERT_EQ("NotifyTeacherStatusChanged(Ms Rowan,2)",
            m_Recorder.WaitFor("NotifyTeacherStatusChanged(Ms Rowan,2)").text);
  ASSERT_EQ(0, m_pApi->GetConnectedTeacher(teacher, status));
  EXPECT_EQ("Ms Rowan", teacher);
  EXPECT_EQ(IPCAPI::CONNECTION_CONNECTED, status);

  int result = -100;
  // DisconnectStudent answers through its out parameter, 0 here, and the change is also notified
  // with status 1.
  ASSERT_EQ(0, m_pApi->DisconnectStudent(result));
  EXPECT_EQ(0, result);
  EXPECT_EQ("NotifyTeacherStatusChanged(Ms Rowan,1)",
            m_Recorder.WaitFor("NotifyTeacherStatusChanged(Ms Rowan,1)").text);
  ASSERT_EQ(0, m_pApi->GetConnectedTeacher(teacher, status));
  EXPECT_EQ(1, status);
}

TEST_F(StudentdTest, ControlToolSetsTheTeacherList) {
  // The file lies in the daemon's config directory under a name of its own; set-teachers hands it
  // to the daemon.
  const std::string file = m_strConfigDir + "new-list.xml";
  QelTest::WriteFile(file, "<TeacherInfo><Teacher Name=\"Dr Okafor\"/></TeacherInfo>");
  ASSERT_EQ(0, StudentDaemonProcess::Control({"set-teachers", file}).status);
  // Two lists the control tool must reject: an unknown element, and a DTD that defines an entity
  // used in a name. Neither may replace the earlier list, which the search at the end checks.
  for (const char* bad :
       {"<TeacherInfo><Oops/></TeacherInfo>",
        "<!DOCTYPE TeacherInfo [<!ENTITY e \"Eve\">]><TeacherInfo><Teacher Name=\"&e;\"/>"
        "</TeacherInfo>"}) {
    SCOPED_TRACE(bad);
    QelTest::WriteFile(file, bad);
    EXPECT_NE(0, StudentDaemonProcess::Control({"set-teachers", file}).status);
  }
  RegisterRecorder();
  ASSERT_EQ(0, m_pApi->SearchTeacher());
  EXPECT_EQ("SearchTeacherCallBack(Dr Okafor)",
            m_Recorder.WaitFor("SearchTeacherCallBack(Dr Okafor)").text);
}

}  // namespace
}  // namespace StudentDaemonTest
