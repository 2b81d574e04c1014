// The student daemon linked to the real teacher service over loopback: every connection state
// from its real cause, and what the teacher may do over the link, seen by a program registered
// through libqel.so.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "CertAuthority.h"
#include "IPCStudentAPI.h"
#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "TeacherLinkProtocol.h"
#include "teacher_linked_daemon.h"

namespace StudentDaemonTest {
namespace {

using QelTest::Millis;
using TeacherTest::ConsoleResult;
using QelTest::WaitUntil;

// Adds two helpers to the linked-daemon fixture: connecting and waiting for the outcome, and
// reading the current teacher.
class TeacherLinkTest : public TeacherLinkedDaemon {
 protected:
  // Connects and waits for the state the attempt ends in.
  void ExpectConnectEndsIn(const std::string& teacher, int status,
                           Millis timeout = Millis(15000)) {
    // A return of 0 only means the request was taken; the outcome comes later as a callback and a
    // status notification.
    ASSERT_EQ(0, m_pApi->ConnectTeacher(teacher));
    // Both events must carry the same arguments, for example "(Ms Rowan,<status>)", so a mismatch
    // between callback and notification fails.
    const std::string args = "(" + teacher + "," + std::to_string(status) + ")";
    EXPECT_TRUE(Seen("ConnectTeacherCallBack" + args, timeout));
    EXPECT_TRUE(Seen("NotifyTeacherStatusChanged" + args, timeout));
  }
  std::string ConnectedTeacher() {
    std::string teacher;
    int status = -1;
    EXPECT_EQ(0, m_pApi->GetConnectedTeacher(teacher, status));
    // Empty unless the status is CONNECTED, so a teacher name reported after a lost link counts as
    // none.
    return status == IPCAPI::CONNECTION_CONNECTED ? teacher : "";
  }
};

// Full cycle: connect, the teacher lists the student, disconnect, the teacher's list empties.
TEST_F(TeacherLinkTest, ConnectsWithTheStudentsIdentityAndCloses) {
  ASSERT_TRUE(StartTeacher());
  ListTeacher(TeacherAddress());
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_CONNECTED);
  EXPECT_EQ("Ms Rowan", ConnectedTeacher());
  // Exactly one tab-separated line: the stored ID and name, this host's name and the lock state.
  EXPECT_EQ("S1\tAnna\t" + std::string(g_get_host_name()) + "\tunlocked\n",
            Console({"students"}).out);

  int result = -1;
  // DisconnectStudent must give result 0 and then a status notification with 1.
  ASSERT_EQ(0, m_pApi->DisconnectStudent(result));
  EXPECT_EQ(0, result);
  EXPECT_TRUE(Seen("NotifyTeacherStatusChanged(Ms Rowan,1)"));
  EXPECT_EQ("", ConnectedTeacher());
  // The teacher learns of the close asynchronously, so its list is polled rather than read once.
  EXPECT_TRUE(WaitUntil([&] { return Console({"students"}).out.empty(); }));
}

TEST_F(TeacherLinkTest, FailuresEndInTheirStates) {
  ASSERT_TRUE(StartTeacher());
  // A port nobody listens on refuses.
  GSocket* closed = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM,
                                 G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
  // Bound to a free loopback port but never listening, so connecting is refused; the socket stays
  // open until the end so the port is not reused meanwhile.
  ASSERT_TRUE(g_socket_bind(closed, any, FALSE, nullptr));
  GSocketAddress* bound = g_socket_get_local_address(closed, nullptr);
  const guint16 refusing = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  ListTeacher(TeacherAddress(),
              "<Teacher Name=\"Refusing\" Address=\"127.0.0.1:" + std::to_string(refusing) +
                  "\"/>");
  ExpectConnectEndsIn("Refusing", IPCAPI::CONNECTION_NETWORKERROR);
  // A name missing from the teacher list.
  ExpectConnectEndsIn("Nobody known", IPCAPI::CONNECTION_INVALIDARG);
  // An empty name fails in the call itself, yet a callback with an empty name and status 9 must
  // still arrive.
  EXPECT_NE(0, m_pApi->ConnectTeacher(""));
  EXPECT_TRUE(Seen("ConnectTeacherCallBack(,9)"));

  // The teacher's deny list.
  ASSERT_EQ(0, Console({"deny", "S1"}).status);
  // With S1 denied the connect fails; allow undoes it so the later cases reach the teacher.
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_DENY);
  ASSERT_EQ(0, Console({"allow", "S1"}).status);

  // The same student ID, connected from another machine that still answers.
  auto other = NewStudent();
  // A second student joined as S1 first makes this connect a duplicate ID; reset removes that
  // student afterwards.
  ASSERT_EQ("", other->Join("S1", "Anna", "lab-09"));
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_REPEATSTUDENTID);
  other.reset();

  // Without a stored identity the link cannot say who it is.
  QelTest::RemovePath(m_strConfigDir + LibQELData::STUDENT_INFO);
  // Cleared so Seen can only match events from this attempt.
  m_Recorder.Clear();
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_INVALIDARG);
  EXPECT_EQ("", ConnectedTeacher());
  // The address objects go first, then the socket, which frees the port.
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(loopback);
  g_object_unref(closed);
}

TEST_F(TeacherLinkTest, CertificatesThatDoNotProveTheTeacherFail) {
  // A teacher whose certificate comes from another authority learns nothing of the student.
  const std::string foreign = m_strDir + "/foreign";
  std::string error;
  ASSERT_TRUE(Teacher::InitAuthority(foreign, error)) << error;
  ASSERT_TRUE(Teacher::IssueCertificate(foreign, "Ms Rowan", error)) << error;
  const std::string ours = m_strCa;
  // The teacher is started while m_strCa names the foreign authority; it is set back below for the
  // second teacher.
  m_strCa = foreign;
  ASSERT_TRUE(StartTeacher());
  ListTeacher(TeacherAddress(), "<Teacher Name=\"Mr Adeyemi\" Address=\"" + TeacherAddress() +
                                    "\"/>");
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_CAFAILED);
  EXPECT_EQ("", Console({"students"}).out);
  // S1 missing from the teacher's log shows the identity was not sent before the check failed.
  EXPECT_EQ(std::string::npos, TeacherLog().find("S1")) << TeacherLog();
  m_pTeacher->Kill(SIGTERM);
  m_pTeacher->Wait();

  // The school's own teacher, but asked for under another name.
  m_strCa = ours;
  ASSERT_TRUE(StartTeacher());
  ListTeacher(TeacherAddress(), "<Teacher Name=\"Mr Adeyemi\" Address=\"" + TeacherAddress() +
                                    "\"/>");
  // The teacher's certificate is from the right authority but names Ms Rowan, not the Mr Adeyemi
  // asked for.
  ExpectConnectEndsIn("Mr Adeyemi", IPCAPI::CONNECTION_CAFAILED);

  // No authority installed: nothing can be trusted.
  QelTest::RemovePath(m_strConfigDir + "TeacherCA.pem");
  // Without TeacherCA.pem even the school's own teacher fails the check.
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_CAFAILED);
}

TEST_F(TeacherLinkTest, SilentTeacherTimesOut) {
  // Accepts connections and never answers the handshake.
  GSocketListener* listener = g_socket_listener_new();
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  // Port 0 lets the system pick a free port, returned in bound; nothing accepts on the listener,
  // so the handshake is never answered.
  ASSERT_TRUE(g_socket_listener_add_address(listener, any, G_SOCKET_TYPE_STREAM,
                                            G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr));
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  m_strTeacher = "Ms Rowan";
  ListTeacher("127.0.0.1:" + std::to_string(port));
  // The wait allows ten seconds more than the daemon's setup timeout.
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_TIMEOUT,
                      Millis((TeacherLink::SETUP_TIMEOUT_SECONDS + 10) * 1000));
  // The daemon kept answering meanwhile (it was asked above, while waiting, by the library).
  bool locked = true;
  // Returning 0 after the long wait shows the daemon still answered requests.
  EXPECT_EQ(0, m_pApi->GetLockStatus(locked));
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(loopback);
  g_socket_listener_close(listener);
  g_object_unref(listener);
}

TEST_F(TeacherLinkTest, TeacherLocksUntilTheLinkEnds) {
  ASSERT_TRUE(StartTeacher());
  ListTeacher(TeacherAddress());
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_CONNECTED);
  // A link stays up while nothing is said on it (no timeout of the connect phase lingers).
  WaitUntil([] { return false; }, Millis(7000));
  EXPECT_NE(std::string::npos, Console({"students"}).out.find("S1\t"));
  // Status 3 is what this test expects once the teacher is killed; it must not appear during the
  // idle wait.
  for (const CallbackEvent& e : m_Recorder.Events()) {
    EXPECT_NE("NotifyTeacherStatusChanged(Ms Rowan,3)", e.text);
  }
  ConsoleResult locked = Console({"lock", "on"});
  ASSERT_EQ(0, locked.status) << locked.err;
  EXPECT_TRUE(Seen("NotifyLockStatusChanged(1)"));
  bool state = false;
  ASSERT_EQ(0, m_pApi->GetLockStatus(state));
  EXPECT_TRUE(state);
  EXPECT_NE(std::string::npos, Console({"students"}).out.find("\tlocked\n"));

  // The teacher's machine goes away without a word: the lock goes with it.
  m_Recorder.Clear();
  // SIGKILL lets the teacher send nothing, so the daemon must notice the loss itself and release
  // the lock.
  m_pTeacher->Kill(SIGKILL);
  m_pTeacher->Wait();
  EXPECT_TRUE(Seen("NotifyLockStatusChanged(0)"));
  EXPECT_TRUE(Seen("NotifyTeacherStatusChanged(Ms Rowan,3)"));
  ASSERT_EQ(0, m_pApi->GetLockStatus(state));
  EXPECT_FALSE(state);
}

TEST_F(TeacherLinkTest, LostLinkComesBackAndSaysWhenTheTeacherChanged) {
  ASSERT_TRUE(StartTeacher());
  const std::string address = TeacherAddress();
  ListTeacher(address);
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_CONNECTED);

  // The same service again on the same port: connected again, nothing changed.
  m_Recorder.Clear();
  m_pTeacher->Kill(SIGKILL);
  m_pTeacher->Wait();
  EXPECT_TRUE(Seen("NotifyTeacherStatusChanged(Ms Rowan,3)"));
  const std::string out = m_strDir + "/teacherd.out";
  // Runs the teacher program with the name and the fixed address of the first run, so the daemon's
  // reconnect reaches it; certificate and key come from the given directory.
  auto restart = [&](const std::string& dir) {
    m_pTeacher = std::make_unique<QelTest::ChildProcess>(
        std::vector<std::string>{QEL_TEACHERD, "--name", "Ms Rowan", "--cert",
                                 dir + "/Ms Rowan.pem", "--key", dir + "/Ms Rowan.key",
                                 "--listen", address},
        std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", m_strRuntime}});
  };
  restart(m_strCa);
  // With the same certificate the link must come back with status 2 and no status 10.
  EXPECT_TRUE(Seen("NotifyTeacherStatusChanged(Ms Rowan,2)"));
  EXPECT_EQ("Ms Rowan", ConnectedTeacher());
  for (const CallbackEvent& e : m_Recorder.Events()) {
    EXPECT_NE("NotifyTeacherStatusChanged(Ms Rowan,10)", e.text);
  }

  // Back with a new certificate from the same authority: the information changed.
  const std::string renewed = m_strDir + "/renewed";
  QelTest::MakeDirs(renewed);
  // Copying ca.pem and ca.key lets the new certificate be issued by the same authority.
  QelTest::WriteFile(renewed + "/ca.pem", QelTest::ReadFile(m_strCa + "/ca.pem"));
  QelTest::WriteFile(renewed + "/ca.key", QelTest::ReadFile(m_strCa + "/ca.key"));
  std::string error;
  ASSERT_TRUE(Teacher::IssueCertificate(renewed, "Ms Rowan", error)) << error;
  m_Recorder.Clear();
  m_pTeacher->Kill(SIGKILL);
  m_pTeacher->Wait();
  EXPECT_TRUE(Seen("NotifyTeacherStatusChanged(Ms Rowan,3)"));
  restart(renewed);
  // Status 10, which the restart with the old certificate must not produce, comes before the
  // status 2.
  EXPECT_TRUE(Seen("NotifyTeacherStatusChanged(Ms Rowan,10)"));
  EXPECT_TRUE(Seen("NotifyTeacherStatusChanged(Ms Rowan,2)"));
}

TEST_F(TeacherLinkTest, JoiningALockedClassLocksTheMachine) {
  ASSERT_TRUE(StartTeacher());
  ListTeacher(TeacherAddress());
  // The class is locked before the student connects; joining must lock the machine and show it as
  // locked to the teacher.
  ASSERT_EQ(0, Console({"lock", "on"}).status);
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_CONNECTED);
  EXPECT_TRUE(Seen("NotifyLockStatusChanged(1)"));
  // Polled, because the teacher's view updates after the link is up.
  EXPECT_TRUE(WaitUntil([&] {
    return Console({"students"}).out.find("\tlocked\n") != std::string::npos;
  }));
}

TEST_F(TeacherLinkTest, TeacherClosesTheLink) {
  ASSERT_TRUE(StartTeacher());
  ListTeacher(TeacherAddress());
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_CONNECTED);
  ASSERT_EQ(0, Console({"lock", "on"}).status);
  EXPECT_TRUE(Seen("NotifyLockStatusChanged(1)"));
  // The teacher ends the link: status 6, the lock released, and no connected teacher left.
  ASSERT_EQ(0, Console({"end"}).status);
  EXPECT_TRUE(Seen("NotifyTeacherStatusChanged(Ms Rowan,6)"));
  EXPECT_TRUE(Seen("NotifyLockStatusChanged(0)"));
  EXPECT_EQ("", ConnectedTeacher());
}

TEST_F(TeacherLinkTest, SettingsAndMessagesFromTheTeacher) {
  ASSERT_TRUE(StartTeacher());
  ListTeacher(TeacherAddress());
  ExpectConnectEndsIn("Ms Rowan", IPCAPI::CONNECTION_CONNECTED);
  const std::string policy = m_strDir + "/Lumadeck.xml";
  QelTest::WriteFile(policy, TabNavXml("Science"));
  // The teacher sends a tab navigation policy; the stored LUMADECK file must contain its Science
  // category.
  ASSERT_EQ(0, Console({"policy", policy}).status);
  EXPECT_TRUE(Seen("NotifyTabNavPolicyChanged()"));
  EXPECT_NE(std::string::npos,
            QelTest::ReadFile(m_strConfigDir + LibQELData::LUMADECK).find("Science"));

  // What the local checks refuse is refused from the teacher too, and nothing is stored.
  const std::string stored = QelTest::ReadFile(m_strConfigDir + LibQELData::LUMADECK);
  const std::string bad = m_strDir + "/bad.xml";
  QelTest::WriteFile(bad, "<Lumadeck><Category");
  // The console returns nonzero for the unreadable policy, and the stored file must stay byte for
  // byte the same.
  EXPECT_NE(0, Console({"policy", bad}).status);
  EXPECT_EQ(stored, QelTest::ReadFile(m_strConfigDir + LibQELData::LUMADECK));

  const std::string schedule = m_strDir + "/LockSchedule.xml";
  QelTest::WriteFile(schedule, ScheduleXml(true));
  // ScheduleXml(true) locks, so the schedule from the teacher must also bring lock status 1.
  ASSERT_EQ(0, Console({"schedule", schedule}).status);
  EXPECT_TRUE(Seen("NotifySchedulePolicyChanged()"));
  EXPECT_TRUE(Seen("NotifyLockStatusChanged(1)"));

  ASSERT_EQ(0, Console({"message", "Pens down"}).status);
  // The teacher's message reaches programs with TEACHER_MESSAGE_CODE; a program posting that code
  // itself must get a nonzero return.
  EXPECT_TRUE(Seen("OnMessage(" + std::to_string(QELStudentProtocol::TEACHER_MESSAGE_CODE) +
                   ",Pens down)"));
  // No program can pose as the teacher.
  EXPECT_NE(0, m_pApi->PostMessage(QELStudentProtocol::TEACHER_MESSAGE_CODE, "Go home"));
}

}  // namespace
}  // namespace StudentDaemonTest
