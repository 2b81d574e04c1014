// The four settings operations against the real daemon: stored files, notifications, and
// refusal of bad content with the stored file unchanged.
#include <gio/gio.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "ipc_test_support.h"

namespace StudentDaemonTest {
namespace {

namespace P = QELStudentProtocol;
using IPCAPI::IPCStudentAPI;

using SaveCall = int (IPCStudentAPI::*)(std::string, int&);

// One row of the parameterized save tests: the API method called through a member pointer, the
// stored file name it writes, a factory for text the daemon accepts, and the notification the
// recorder must see after a successful save.
struct SaveCase {
  const char* name;
  SaveCall call;
  std::string file;
  std::string (*validXml)();
  const char* notification;  // "" when the save notifies nothing
};

// Each factory builds the valid text anew on every call, so a test can compare the stored file
// with a second call's output instead of keeping a copy.
std::string ValidStudentInfo() { return StudentInfoXml("S-042", "Ada Lovelace"); }
std::string ValidTabNav() { return TabNavXml("Tools"); }
std::string ValidSchedule() { return ScheduleXml(false); }
std::string ValidSystemSetting() { return SystemSettingXml(1); }

// HardWareControl is the method under test for the system setting file; its row's name,
// SystemSetting, is what shows in test names and traces.
const SaveCase kSaveCases[] = {
    {"StudentInfo", &IPCStudentAPI::SaveStudentInfo, LibQELData::STUDENT_INFO, ValidStudentInfo,
     ""},
    {"TabNav", &IPCStudentAPI::SaveLocalTabNavPolicy, LibQELData::LUMADECK, ValidTabNav,
     "NotifyTabNavPolicyChanged()"},
    {"Schedule", &IPCStudentAPI::SaveLocalSchedulePolicy, LibQELData::LOCK_SCHEDULE,
     ValidSchedule, "NotifySchedulePolicyChanged()"},
    {"SystemSetting", &IPCStudentAPI::HardWareControl, LibQELData::QEL_SYSTEM_SETTING,
     ValidSystemSetting, ""},
};

// gtest uses this overload to print the parameter in failure messages, so they show the row's name
// instead of the struct's raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class StudentdSaveTest : public StudentdTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(StudentdSaveTest, StoresTheFileAndNotifies) {
  const SaveCase& c = GetParam();
  RegisterRecorder();
  // Preset to a value outside the expected results, so a call that returns without writing result
  // fails the check below instead of passing.
  int result = -100;
  // A return of 0 only says the call itself went through; the daemon's verdict comes back in
  // result and is checked on its own.
  ASSERT_EQ(0, (m_pApi->*c.call)(c.validXml(), result));
  EXPECT_EQ(P::RESULT_OK, result);
  // The stored file is the library's own text for the content sent.
  EXPECT_EQ(c.validXml(), QelTest::ReadFile(StoredFile(c.file)));
  // An empty notification string means the row expects none, so the test does not wait for one.
  if (c.notification[0] != '\0') {
    // The returned event's text is compared as well, so the test does not rely on WaitFor's return
    // alone.
    CallbackEvent event = m_Recorder.WaitFor(c.notification);
    EXPECT_EQ(c.notification, event.text);
  }
}

// Content the data library cannot read, or that the daemon will not accept, in every operation.
struct BadContent {
  // Shown by SCOPED_TRACE, so a failure names the bad content as well as the operation.
  const char* name;
  // Receives the operation's valid text, so a case can derive its text from it (Truncated,
  // Oversized) or ignore it.
  std::string (*make)(const std::string& valid);
  // Too long to send: the library refuses it itself, and says so in its return value too.
  bool refusedByLibrary = false;
};

// Truncated keeps the first half of the valid text; with 200 bytes it keeps 100 and cuts off the
// closing tags.
const BadContent kBadContents[] = {
    {"Truncated", [](const std::string& v) { return v.substr(0, v.size() / 2); }},
    {"NotXml", [](const std::string&) { return std::string("just some words"); }},
    {"Empty", [](const std::string&) { return std::string(); }},
    {"WrongRoot", [](const std::string&) { return std::string("<Favorite/>"); }},
    {"EntityBomb",
     [](const std::string&) {
       // Entity c expands to 8 copies of b, each 10 copies of a, each ten characters, so a reader
       // that expands entities sees 800 characters in StudentID; the root is StudentInfo whichever
       // operation receives it.
       return std::string(
           "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
           "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">"
           "]><StudentInfo><StudentID>&c;</StudentID></StudentInfo>");
     }},
    {"Oversized",
     [](const std::string& v) {
       // Keeps all but the last ten characters, inserts MAX_XML_BYTES spaces and appends those
       // ten, so the total is the valid size plus MAX_XML_BYTES; this is the only row with
       // refusedByLibrary set.
       return v.substr(0, v.size() - 10) + std::string(P::MAX_XML_BYTES, ' ') +
              v.substr(v.size() - 10);
     },
     true},
};

// A valid save comes first so there is a stored file; every bad save must then leave it exactly as
// it was.
TEST_P(StudentdSaveTest, RefusesBadContentAndKeepsTheFile) {
  const SaveCase& c = GetParam();
  int result = -100;
  ASSERT_EQ(0, (m_pApi->*c.call)(c.validXml(), result));
  ASSERT_EQ(P::RESULT_OK, result);
  const std::string before = QelTest::ReadFile(StoredFile(c.file));
  for (const BadContent& bad : kBadContents) {
    // The loop keeps going after a failed EXPECT, and the trace marks which bad content each
    // failure belongs to.
    SCOPED_TRACE(bad.name);
    // Reset for each case so the previous case's RESULT_INVALID cannot satisfy this case's check.
    result = -100;
    const int ret = (m_pApi->*c.call)(bad.make(c.validXml()), result);
    // Text the library refuses makes the call itself return RESULT_INVALID; every other case must
    // reach the daemon, so the call returns 0. In both, result must be RESULT_INVALID.
    EXPECT_EQ(bad.refusedByLibrary ? P::RESULT_INVALID : 0, ret);
    EXPECT_EQ(P::RESULT_INVALID, result);
    EXPECT_EQ(before, QelTest::ReadFile(StoredFile(c.file)));
  }
  // The daemon must still be running after the entity and oversized inputs.
  EXPECT_TRUE(m_Daemon.Running());
}

// The suffix lambda names each instance, for example
// Operations/StudentdSaveTest.StoresTheFileAndNotifies/TabNav.
INSTANTIATE_TEST_SUITE_P(Operations, StudentdSaveTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                           return std::string(info.param.name);
                         });

// Values the data library reads but the daemon must not store, per operation.
TEST_F(StudentdTest, RefusesOutOfRangeValues) {
  // IDTooLong sends 300 characters and StudentInfoOversized a 100000-character comment; AutoLock 7
  // and USBStorageenabled 2 are values the test expects the daemon to reject.
  struct Case {
    const char* name;
    SaveCall call;
    std::string file;
    std::string xml;
  } cases[] = {
      {"IDWithMarkup", &IPCStudentAPI::SaveStudentInfo, LibQELData::STUDENT_INFO,
       "<StudentInfo><StudentID>a&lt;b</StudentID><StudentName>x</StudentName></StudentInfo>"},
      {"IDTooLong", &IPCStudentAPI::SaveStudentInfo, LibQELData::STUDENT_INFO,
       "<StudentInfo><StudentID>" + std::string(300, 'x') + "</StudentID></StudentInfo>"},
      // A student record is tiny; a large one is refused before it is parsed.
      {"StudentInfoOversized", &IPCStudentAPI::SaveStudentInfo, LibQELData::STUDENT_INFO,
       "<StudentInfo><!--" + std::string(100000, 'x') +
           "--><StudentID>S-1</StudentID><StudentName>Ann</StudentName></StudentInfo>"},
      {"AutoLock7", &IPCStudentAPI::SaveLocalSchedulePolicy, LibQELData::LOCK_SCHEDULE,
       "<LockSchedule><AutoLock>7</AutoLock></LockSchedule>"},
      {"Usb2", &IPCStudentAPI::HardWareControl, LibQELData::QEL_SYSTEM_SETTING,
       "<QELSystemSetting><USBStorageenabled>2</USBStorageenabled></QELSystemSetting>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int result = -100;
    EXPECT_EQ(0, (m_pApi->*c.call)(c.xml, result));
    EXPECT_EQ(P::RESULT_INVALID, result);
    // No row has a valid save before it, so the file must still be absent; a row that wrote anyway
    // would fail here and also in every later row that uses the same file.
    EXPECT_FALSE(QelTest::FileExists(StoredFile(c.file)));
  }
}

// Wrong argument types and texts beyond the daemon's bounds, sent straight to the bus (the
// library would refuse them before sending).
TEST_F(StudentdTest, RawCallsWithWrongTypesOrHugeTextsAreRefused) {
  // The error is not collected, so a failed connection shows only as the nullptr checked next; the
  // reference is released by the g_object_unref at the end.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  ASSERT_NE(nullptr, bus);
  // Synchronous call with no expected reply type and a 10000 ms timeout; g_variant_new returns
  // floating references, which the call consumes, so the rows' params are never unreffed here.
  auto call = [bus](const char* method, GVariant* params, GError** error) {
    return g_dbus_connection_call_sync(bus, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH,
                                       P::STUDENT_INTERFACE, method, params, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error);
  };
  // Each row sends a signature the method does not take, such as an int where SaveStudentInfo
  // takes a string; it must fail with InvalidArgs rather than return a result code.
  struct TypeCase {
    const char* method;
    GVariant* params;
  } typeCases[] = {
      {"SaveStudentInfo", g_variant_new("(i)", 5)},
      {"VerifyUserPassword", g_variant_new("(s)", "root")},
      {"PostMessage", g_variant_new("(si)", "Pinwell", 0)},
  };
  for (const TypeCase& c : typeCases) {
    SCOPED_TRACE(c.method);
    GError* error = nullptr;
    GVariant* reply = call(c.method, c.params, &error);
    EXPECT_EQ(nullptr, reply);
    EXPECT_TRUE(g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS));
    g_clear_error(&error);
  }
  // One byte more than MAX_XML_BYTES, the smallest text that is over the size bound.
  const std::string huge(P::MAX_XML_BYTES + 1, 'x');
  // These pass the type checks, so each must get a normal reply carrying RESULT_INVALID; the
  // Register path is CLIENT_PATH_PREFIX plus MAX_CLIENT_PATH_BYTES characters, over the bound by
  // the prefix's length.
  struct SizeCase {
    const char* method;
    GVariant* params;
  } sizeCases[] = {
      {"SaveStudentInfo", g_variant_new("(s)", huge.c_str())},
      {"PostMessage", g_variant_new("(is)", 0, huge.c_str())},
      {"ConnectTeacher", g_variant_new("(s)", std::string(P::MAX_NAME_BYTES + 1, 't').c_str())},
      {"Register", g_variant_new("(o)", (P::CLIENT_PATH_PREFIX +
                                         std::string(P::MAX_CLIENT_PATH_BYTES, 'p')).c_str())},
  };
  for (const SizeCase& c : sizeCases) {
    SCOPED_TRACE(c.method);
    GError* error = nullptr;
    GVariant* reply = call(c.method, c.params, &error);
    // error is set only when reply is null, which is the only case in which the message is
    // streamed.
    ASSERT_NE(nullptr, reply) << error->message;
    gint32 result = -100;
    // The reply holds one int32, the daemon's result code.
    g_variant_get(reply, "(i)", &result);
    EXPECT_EQ(P::RESULT_INVALID, result);
    g_variant_unref(reply);
  }
  // The oversized SaveStudentInfo must have left nothing on disk, and the daemon must have
  // survived every row.
  EXPECT_FALSE(QelTest::FileExists(StoredFile(LibQELData::STUDENT_INFO)));
  EXPECT_TRUE(m_Daemon.Running());
  g_object_unref(bus);
}

// A locking schedule must notify 1, and replacing it with a non-locking one must notify 0; result
// is reused because each save is checked before the next.
TEST_F(StudentdTest, ScheduleThatLocksNotifiesTheLockState) {
  RegisterRecorder();
  int result = -100;
  ASSERT_EQ(0, m_pApi->SaveLocalSchedulePolicy(ScheduleXml(true), result));
  ASSERT_EQ(P::RESULT_OK, result);
  EXPECT_EQ("NotifyLockStatusChanged(1)", m_Recorder.WaitFor("NotifyLockStatusChanged(1)").text);
  ASSERT_EQ(0, m_pApi->SaveLocalSchedulePolicy(ScheduleXml(false), result));
  ASSERT_EQ(P::RESULT_OK, result);
  EXPECT_EQ("NotifyLockStatusChanged(0)", m_Recorder.WaitFor("NotifyLockStatusChanged(0)").text);
}

// The second complete record replaces the first entirely: the file must equal the second text
// exactly.
TEST_F(StudentdTest, RootMayReplaceCompleteStudentInfo) {
  int result = -100;
  ASSERT_EQ(0, m_pApi->SaveStudentInfo(StudentInfoXml("S-1", "First"), result));
  ASSERT_EQ(P::RESULT_OK, result);
  ASSERT_EQ(0, m_pApi->SaveStudentInfo(StudentInfoXml("S-2", "Second"), result));
  EXPECT_EQ(P::RESULT_OK, result);
  EXPECT_EQ(StudentInfoXml("S-2", "Second"),
            QelTest::ReadFile(StoredFile(LibQELData::STUDENT_INFO)));
}

}  // namespace
}  // namespace StudentDaemonTest

namespace StudentDaemonTest {
namespace {

// The daemon follows the schedule by itself, not only when a new one arrives (here: a schedule
// that locks from the moment it is on disk).
TEST_F(StudentdTest, LockStateIsFollowedBetweenSaves) {
  // Restarted with a one-second lock check, so the schedule written next is noticed without any
  // save call.
  ASSERT_TRUE(m_Daemon.Stop());
  QelTest::StudentDaemonConfig config;
  config.configDir = m_strConfigDir;
  config.extraArgs = {"--lock-check-seconds", "1"};
  ASSERT_TRUE(m_Daemon.Start(config));
  RegisterRecorder();
  // Written straight to disk and not through the API, so only the daemon's own periodic check can
  // produce the notification.
  QelTest::WriteFile(StoredFile(LibQELData::LOCK_SCHEDULE), ScheduleXml(true));
  EXPECT_EQ("NotifyLockStatusChanged(1)", m_Recorder.WaitFor("NotifyLockStatusChanged(1)").text);
}

}  // namespace
}  // namespace StudentDaemonTest

namespace StudentDaemonTest {
namespace {

// What saves killed midway left behind goes when the daemon starts (its own, and root's saves of
// the favorites and the look); everything else stays.
TEST_F(StudentdTest, StartRemovesTemporaryFilesOfInterruptedSaves) {
  // Stopped first, so the leftover files are in place before the start-up cleanup runs.
  ASSERT_TRUE(m_Daemon.Stop());
  const std::string dir = m_strConfigDir;
  const std::string keptTarget = dir + "kept.txt";
  QelTest::WriteFile(keptTarget, "kept");
  // Rows that must be removed have a leading dot, a known stored file name and a six-character
  // suffix; each kept row breaks one of these: a long suffix, no dot, or an unknown name.
  struct Case {
    std::string name;
    bool old;
    bool removed;
  } cases[] = {
      {".StudentInfo.xml.Ab12Cd", false, true},
      {".Lumadeck.xml.zz99ZZ", false, true},
      {".LockSchedule.xml.Old123", true, true},
      {".Favorite.xml.Old123", true, true},  // root's Pinwell killed midway
      {".QELTheme.xml.Ab12Cd", false, true},
      {".StudentInfo.xml.toolongname", false, false},
      {"StudentInfo.xml.Ab12Cd", false, false},
      {".Unknown.xml.Ab12Cd", false, false},
  };
  for (const Case& c : cases) {
    QelTest::WriteFile(dir + c.name, "<partial");
    if (c.old) {
      // Sets access and modification time to 1000000000 seconds after the epoch; old and fresh
      // leftovers are both removed, so age decides nothing in these rows.
      struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(0, utimes((dir + c.name).c_str(), times));
    }
  }
  // A symlink named like a theme leftover, pointing at kept.txt.
  ASSERT_EQ(0, symlink(keptTarget.c_str(), (dir + ".QELTheme.xml.Link12").c_str()));
  ASSERT_TRUE(m_Daemon.Start(dir));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!c.removed, QelTest::FileExists(dir + c.name));
  }
  struct stat st;
  // lstat examines the link itself, so success means the link was not removed; kept.txt's content
  // shows nothing was written through it either.
  EXPECT_EQ(0, lstat((dir + ".QELTheme.xml.Link12").c_str(), &st)) << "a symlink is left alone";
  EXPECT_EQ("kept", QelTest::ReadFile(keptTarget));
}

}  // namespace
}  // namespace StudentDaemonTest
