// The teacher's service with test students over loopback, driven by the console's commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ConsoleProtocol.h"
#include "teacher_fixture.h"
#include "TeacherLinkProtocol.h"

namespace TeacherTest {
namespace {

namespace L = TeacherLink;
using QelTest::WaitUntil;

class TeacherServiceTest : public TeacherFixture {
 protected:
  void SetUp() override {
    TeacherFixture::SetUp();
    ASSERT_TRUE(StartTeacher());
  }
};

TEST_F(TeacherServiceTest, StudentsAreListedWithTheirLockState) {
  auto anna = NewStudent();
  auto ben = NewStudent();
  // Anna joins first as S2 and Ben second as S1, so the listing below shows the students ordered
  // by ID rather than by the order in which they joined.
  ASSERT_EQ("", anna->Join("S2", "Anna Berg", "lab-02"));
  ASSERT_EQ("", ben->Join("S1", "Ben Okoro", "lab-07"));
  ConsoleResult listed = Console({"students"});
  ASSERT_EQ(0, listed.status) << listed.err;
  EXPECT_EQ("S1\tBen Okoro\tlab-07\tunlocked\nS2\tAnna Berg\tlab-02\tunlocked\n", listed.out);

  // A lock with an ID reaches only that student: Anna records one SetLock(true) and Ben records no
  // call at all.
  ASSERT_EQ(0, Console({"lock", "on", "S2"}).status);
  EXPECT_EQ(std::vector<std::string>{"SetLock(true)"}, anna->calls());
  EXPECT_TRUE(ben->calls().empty());
  EXPECT_EQ("S1\tBen Okoro\tlab-07\tunlocked\nS2\tAnna Berg\tlab-02\tlocked\n",
            Console({"students"}).out);

  // A student who leaves is no longer listed.
  ben.reset();
  // Destroying the test student closes its link, and the teacher drops it asynchronously, so the
  // listing is polled until S1 disappears.
  EXPECT_TRUE(WaitUntil([&] { return Console({"students"}).out.find("S1") == std::string::npos; }));
}

TEST_F(TeacherServiceTest, LockAllFailsWhenAStudentDoesNotConfirm) {
  auto anna = NewStudent();
  auto ben = NewStudent();
  ASSERT_EQ("", anna->Join("S1"));
  ASSERT_EQ("", ben->Join("S2"));
  // Without IDs the lock goes to every connected student, and both test students record
  // SetLock(true).
  ConsoleResult all = Console({"lock", "on"});
  EXPECT_EQ(0, all.status) << all.err;
  EXPECT_TRUE(anna->HasCall("SetLock(true)"));
  EXPECT_TRUE(ben->HasCall("SetLock(true)"));

  // Ben now answers each request with an error, so the whole command fails with a non-zero status,
  // and its error text names only the student who did not confirm.
  ben->SetRefusing(true);
  ConsoleResult refused = Console({"lock", "off"});
  EXPECT_NE(0, refused.status);
  EXPECT_NE(std::string::npos, refused.err.find("S2")) << refused.err;
  EXPECT_EQ(std::string::npos, refused.err.find("S1")) << refused.err;

  // A listed student who is not connected cannot confirm either.
  ConsoleResult absent = Console({"lock", "off", "S1", "S9"});
  // S1 confirms but S9 is not connected, so the command still fails, and its error text names S9.
  EXPECT_NE(0, absent.status);
  EXPECT_NE(std::string::npos, absent.err.find("S9"));
}

TEST_F(TeacherServiceTest, LateJoinerOfALockedClassIsLocked) {
  auto anna = NewStudent();
  ASSERT_EQ("", anna->Join("S1"));
  ASSERT_EQ(0, Console({"lock", "on"}).status);
  auto ben = NewStudent();
  ASSERT_EQ("", ben->Join("S2"));
  // A student who joins while the class is locked is sent SetLock(true) after Hello, so the test
  // waits for that call to arrive.
  EXPECT_TRUE(WaitUntil([&] { return ben->HasCall("SetLock(true)"); }));
  ASSERT_EQ(0, Console({"lock", "off"}).status);
  auto cleo = NewStudent();
  ASSERT_EQ("", cleo->Join("S3"));
  ASSERT_EQ(0, Console({"students"}).status);
  // Once the class is unlocked, a new joiner receives no call; the console round trip before this
  // check gives the service a turn to send one.
  EXPECT_TRUE(cleo->calls().empty());
}

TEST_F(TeacherServiceTest, MessagesAndSettingsReachEveryStudent) {
  auto anna = NewStudent();
  ASSERT_EQ("", anna->Join("S1"));
  // The console is given file paths, and the recorded calls show that the students receive the
  // files' contents, not the paths.
  const std::string policy = m_strDir + "/Lumadeck.xml";
  const std::string schedule = m_strDir + "/LockSchedule.xml";
  QelTest::WriteFile(policy, "<Lumadeck/>");
  QelTest::WriteFile(schedule, "<LockSchedule/>");
  EXPECT_EQ(0, Console({"message", "Pens down <b>now</b>"}).status);
  EXPECT_EQ(0, Console({"policy", policy}).status);
  EXPECT_EQ(0, Console({"schedule", schedule}).status);
  EXPECT_EQ((std::vector<std::string>{"ShowMessage(Pens down <b>now</b>)",
                                      "SetTabNavPolicy(<Lumadeck/>)",
                                      "SetSchedulePolicy(<LockSchedule/>)"}),
            anna->calls());

  // What cannot be sent is refused before anything goes out.
  EXPECT_NE(0, Console({"policy", m_strDir + "/missing.xml"}).status);
  EXPECT_NE(0, Console({"message", ""}).status);
  // A message one byte over L::MAX_TEXT_BYTES is refused, just as an empty message is.
  EXPECT_NE(0, Console({"message", std::string(L::MAX_TEXT_BYTES + 1, 'x')}).status);
  // The count stays at the three calls from above, which proves that none of the refused commands
  // reached the student.
  EXPECT_EQ(3u, anna->calls().size());
}

TEST_F(TeacherServiceTest, ASecondLinkWithTheSameStudentIdIsRefused) {
  auto first = NewStudent();
  auto second = NewStudent();
  ASSERT_EQ("", first->Join("S1", "Anna", "lab-01"));
  // The second Join reports the D-Bus error name, after which the teacher closes that link while
  // the first link stays up and keeps its lab-01 host.
  EXPECT_EQ(L::ERROR_STUDENT_ID_IN_USE, second->Join("S1", "Anna", "lab-09"));
  EXPECT_TRUE(WaitUntil([&] { return second->closed(); }));
  EXPECT_FALSE(first->closed());
  EXPECT_EQ("S1\tAnna\tlab-01\tunlocked\n", Console({"students"}).out);

  // Once the first has gone, the ID is free again.
  first.reset();
  auto third = NewStudent();
  // The first student leaves asynchronously, so the test waits until the class is empty before the
  // third student reuses S1.
  EXPECT_TRUE(WaitUntil([&] { return Console({"students"}).out.empty(); }));
  EXPECT_EQ("", third->Join("S1", "Anna", "lab-09"));
}

TEST_F(TeacherServiceTest, DeniedStudentsLoseTheLinkAndCannotJoin) {
  auto anna = NewStudent();
  ASSERT_EQ("", anna->Join("S1"));
  // Denying a student ends its link with an EndLink() call, and further Hellos with that ID get
  // L::ERROR_DENIED until it is allowed again; other IDs are not affected.
  ASSERT_EQ(0, Console({"deny", "S1"}).status);
  EXPECT_TRUE(WaitUntil([&] { return anna->closed(); }));
  EXPECT_TRUE(anna->HasCall("EndLink()"));

  auto again = NewStudent();
  EXPECT_EQ(L::ERROR_DENIED, again->Join("S1"));
  auto other = NewStudent();
  EXPECT_EQ("", other->Join("S2"));

  ASSERT_EQ(0, Console({"allow", "S1"}).status);
  auto allowed = NewStudent();
  EXPECT_EQ("", allowed->Join("S1"));
}

TEST_F(TeacherServiceTest, EndClosesEveryLink) {
  auto anna = NewStudent();
  auto ben = NewStudent();
  ASSERT_EQ("", anna->Join("S1"));
  ASSERT_EQ("", ben->Join("S2"));
  ASSERT_EQ(0, Console({"end"}).status);
  EXPECT_TRUE(WaitUntil([&] { return anna->closed() && ben->closed(); }));
  EXPECT_TRUE(anna->HasCall("EndLink()"));
  EXPECT_TRUE(ben->HasCall("EndLink()"));
  EXPECT_EQ("", Console({"students"}).out);
}

TEST_F(TeacherServiceTest, InvalidHelloIsRefused) {
  // The rows are, in order: an empty ID, an empty name, an empty host, a newline inside the ID,
  // and an ID one byte over L::MAX_FIELD_BYTES.
  const std::vector<std::vector<std::string>> rows = {
      {"", "Anna", "lab-01"}, {"S1", "", "lab-01"}, {"S1", "Anna", ""},
      {"S\n1", "Anna", "lab-01"}, {std::string(L::MAX_FIELD_BYTES + 1, 'x'), "Anna", "lab-01"}};
  for (const auto& row : rows) {
    // The trace shows which of the rows failed, as ID|name|host.
    SCOPED_TRACE(row[0] + "|" + row[1] + "|" + row[2]);
    auto student = NewStudent();
    EXPECT_EQ(L::ERROR_INVALID, student->Join(row[0], row[1], row[2]));
  }
  EXPECT_EQ("", Console({"students"}).out);
}

TEST_F(TeacherServiceTest, ConsoleIsPrivateAndUnannouncedWithoutAvahi) {
  struct stat info;
  // lstat checks the runtime entry itself, without following a link, and the test expects it to be
  // accessible to its owner only.
  ASSERT_EQ(0, lstat((m_strRuntime + "/qel-teacher").c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);
  // A second service of the same user does not take the console over.
  QelTest::ChildProcess second({QEL_TEACHERD, "--name", "Ms Rowan", "--cert",
                               m_strCa + "/Ms Rowan.pem", "--key", m_strCa + "/Ms Rowan.key",
                               "--listen", "127.0.0.1:0"},
                              {{"XDG_RUNTIME_DIR", m_strRuntime}});
  // The second service ends with exit code 1, and the first one's console still answers
  // afterwards.
  ASSERT_TRUE(second.Wait());
  EXPECT_EQ(1, second.ExitCode());
  EXPECT_EQ(0, Console({"students"}).status);
  // This machine runs no Avahi daemon.
  EXPECT_NE(std::string::npos, TeacherLog().find("[2] qel-teacherd: not announced"))
      << TeacherLog();
}

TEST_F(TeacherServiceTest, ACertificateForAnotherNameDoesNotStart) {
  // The certificate is Ms Rowan's while --name asks for Mr Adeyemi, so the service refuses to
  // start and exits with 1.
  QelTest::ChildProcess wrong({QEL_TEACHERD, "--name", "Mr Adeyemi", "--cert",
                               m_strCa + "/Ms Rowan.pem", "--key", m_strCa + "/Ms Rowan.key",
                               "--listen", "127.0.0.1:0"},
                              {{"XDG_RUNTIME_DIR", m_strRuntime}});
  ASSERT_TRUE(wrong.Wait());
  EXPECT_EQ(1, wrong.ExitCode());
}

// What the class window relies on: a console hears every join, lock change and leave, in order,
// and the *Students methods answer with the number asked beside those who did not confirm.
TEST_F(TeacherServiceTest, ConsolesHearEveryChangeOfTheClassInOrder) {
  // The console is reached directly at its socket address, which is escaped because it is a
  // filesystem path.
  gchar* escaped =
      g_dbus_address_escape_value(Teacher::ConsoleSocket(m_strRuntime + "/qel-teacher").c_str());
  GDBusConnection* console = g_dbus_connection_new_for_address_sync(
      (std::string("unix:path=") + escaped).c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT,
      nullptr, nullptr, nullptr);
  g_free(escaped);
  ASSERT_NE(nullptr, console);
  std::vector<std::string> heard;
  const guint subscription = g_dbus_connection_signal_subscribe(
      console, nullptr, Teacher::CONSOLE_INTERFACE, nullptr, Teacher::CONSOLE_OBJECT_PATH, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
         GVariant* params, gpointer data) {
        // Each signal is recorded as its name followed by its printed parameters, for example
        // "StudentLockChanged('S1', true)".
        gchar* text = g_variant_print(params, FALSE);
        static_cast<std::vector<std::string>*>(data)->push_back(std::string(name) + text);
        g_free(text);
      },
      &heard, nullptr);
  // Runs one console method and waits for its reply, returning the printed result, or "" when the
  // call failed. The pair that carries the reply is allocated on the heap and freed by the
  // callback, but it points into this frame.
  auto call = [&](const char* method, GVariant* params) {
    bool done = false;
    std::string reply;
    g_dbus_connection_call(
        console, nullptr, Teacher::CONSOLE_OBJECT_PATH, Teacher::CONSOLE_INTERFACE, method, params,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<std::pair<bool*, std::string*>*>(data);
          GVariant* value =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (value != nullptr) {
            gchar* text = g_variant_print(value, FALSE);
            *out->second = text;
            g_free(text);
            g_variant_unref(value);
          }
          *out->first = true;
          delete out;
        },
        new std::pair<bool*, std::string*>(&done, &reply));
    // The wait matches the call's own timeout of 20000 ms.
    EXPECT_TRUE(WaitUntil([&] { return done; }, QelTest::Millis(20000)));
    return reply;
  };

  auto anna = NewStudent();
  ASSERT_EQ("", anna->Join("S1", "Anna Berg", "lab-01"));
  ASSERT_TRUE(WaitUntil([&] { return heard.size() == 1; }));
  EXPECT_EQ(0u, heard[0].find("StudentJoined('S1', 'Anna Berg', 'lab-01', false, ")) << heard[0];
  const std::string listed = call("Class", nullptr);
  EXPECT_EQ(0u, listed.find("([('S1', 'Anna Berg', 'lab-01', false, ")) << listed;
  EXPECT_EQ(std::string::npos, listed.find(", 0)")) << "no time of joining: " << listed;

  // S1 confirms and S9 is not connected, so the reply is the number of IDs asked (2) together with
  // the IDs that did not confirm.
  EXPECT_EQ("(2, ['S9'])",
            call("LockStudents", g_variant_new_parsed("(true, ['S1', 'S9'])")));
  EXPECT_EQ("(1, [])",
            call("MessageStudents", g_variant_new_parsed("('Pens down', @as [])")));
  EXPECT_TRUE(anna->HasCall("ShowMessage(Pens down)"));
  // Ending S1 and S9 answers with a single count, 1, and then S1's StudentLeft signal follows the
  // lock change in the order heard.
  EXPECT_EQ("(1,)", call("EndStudents", g_variant_new_parsed("(['S1', 'S9'],)")));
  ASSERT_TRUE(WaitUntil([&] { return heard.size() == 3; }));
  EXPECT_EQ("StudentLockChanged('S1', true)", heard[1]);
  EXPECT_EQ("StudentLeft('S1',)", heard[2]);
  EXPECT_TRUE(WaitUntil([&] { return anna->closed(); }));

  // Unsubscribing before closing stops the callback from writing into heard once this frame has
  // ended.
  g_dbus_connection_signal_unsubscribe(console, subscription);
  g_dbus_connection_close_sync(console, nullptr, nullptr);
  g_object_unref(console);
}

}  // namespace
}  // namespace TeacherTest
