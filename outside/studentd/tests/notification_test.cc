// Notifications and messages: every callback arrives on the handle's own thread, a callback may
// call the library again, and a message posted by one process reaches another's OnMessage.
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "QELStudentProtocol.h"
#include "ipc_test_support.h"

namespace StudentDaemonTest {
namespace {

namespace P = QELStudentProtocol;
using QelTest::StudentDaemonProcess;

// Path of the test client program, taken from the QEL_TEST_CLIENT build definition.
std::string TestClientPath() { return QEL_TEST_CLIENT; }

// Each control tool command below must produce exactly the recorder text beside it. The thread of
// every callback is kept, to check where the callbacks run.
TEST_F(StudentdTest, EveryNotificationArrivesOnTheLibraryThread) {
  RegisterRecorder();
  struct Case {
    std::vector<std::string> control;
    const char* expected;
  } cases[] = {
      {{"lock", "on"}, "NotifyLockStatusChanged(1)"},
      {{"lock", "off"}, "NotifyLockStatusChanged(0)"},
      {{"tabnav-changed"}, "NotifyTabNavPolicyChanged()"},
      {{"schedule-changed"}, "NotifySchedulePolicyChanged()"},
      {{"teacher-status", "T1", "6"}, "NotifyTeacherStatusChanged(T1,6)"},
      {{"connect-result", "T2", "4"}, "ConnectTeacherCallBack(T2,4)"},
      {{"search-result", "T1", "T2"}, "SearchTeacherCallBack(T1,T2)"},
      {{"local-programs", "<Programs/>"}, "SearchLocalProgramCallBack(<Programs/>)"},
      {{"message", "7", "hello"}, "OnMessage(7,hello)"},
  };
  // Collects the thread of every callback. A single entry at the end means all nine cases ran on
  // one thread.
  std::set<std::thread::id> threads;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ASSERT_EQ(0, StudentDaemonProcess::Control(c.control).status);
    CallbackEvent event = m_Recorder.WaitFor(c.expected);
    ASSERT_EQ(c.expected, event.text);
    // A callback never runs on the test's own thread, which is the thread that made the handle.
    EXPECT_NE(std::this_thread::get_id(), event.thread);
    threads.insert(event.thread);
  }
  EXPECT_EQ(1u, threads.size()) << "one worker thread per handle";
}

// One post reaches both handles of this process, the poster's own included, and each handle gets
// it on a thread of its own.
TEST_F(StudentdTest, EachHandleHasItsOwnThread) {
  RegisterRecorder();
  IPCAPI::IPCStudentAPI* second = nullptr;
  ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &second));
  CallbackRecorder other;
  ASSERT_EQ(0, second->RegisterCallBack(&other));
  // Both registrations must be listed before posting, or the second handle could miss the message.
  ASSERT_TRUE(StudentDaemonProcess::WaitForClients(2));
  ASSERT_EQ(0, m_pApi->PostMessage(0, "Pinwell"));
  CallbackEvent mine = m_Recorder.WaitFor("OnMessage(0,Pinwell)");
  CallbackEvent theirs = other.WaitFor("OnMessage(0,Pinwell)");
  EXPECT_EQ("OnMessage(0,Pinwell)", mine.text);
  EXPECT_EQ("OnMessage(0,Pinwell)", theirs.text);
  EXPECT_NE(mine.thread, theirs.thread);
  IPCAPI::UninitializeQELLibrary(second);
}

TEST_F(StudentdTest, CallbackMayCallTheLibrary) {
  // ConnectResult 2 in the teacher list is expected to come back as CONNECTION_CONNECTED from
  // GetConnectedTeacher.
  WriteTeacherList("<TeacherInfo><Teacher Name=\"Ms Rowan\" ConnectResult=\"2\"/></TeacherInfo>");
  RegisterRecorder();
  ASSERT_EQ(0, m_pApi->ConnectTeacher("Ms Rowan"));
  ASSERT_EQ("ConnectTeacherCallBack(Ms Rowan,2)",
            m_Recorder.WaitFor("ConnectTeacherCallBack(Ms Rowan,2)").text);
  std::string teacher;
  int status = -100;
  int ret = -100;
  // Runs inside SearchTeacherCallBack on the handle's thread. The library call made from there
  // must return, not deadlock, before WaitFor below can see the callback's text.
  m_Recorder.onSearch = [&] { ret = m_pApi->GetConnectedTeacher(teacher, status); };
  ASSERT_EQ(0, m_pApi->SearchTeacher());
  ASSERT_EQ("SearchTeacherCallBack(Ms Rowan)",
            m_Recorder.WaitFor("SearchTeacherCallBack(Ms Rowan)").text);
  EXPECT_EQ(0, ret);
  EXPECT_EQ("Ms Rowan", teacher);
  EXPECT_EQ(IPCAPI::CONNECTION_CONNECTED, status);
}

// The test client process posts; the daemon relays the message to this process's registered
// handle.
TEST_F(StudentdTest, MessageFromAnotherProcessReachesOnMessage) {
  RegisterRecorder();
  QelTest::CommandResult r =
      QelTest::RunCommand({TestClientPath(), "post", "0", "Looksmith"});
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ("OnMessage(0,Looksmith)", m_Recorder.WaitFor("OnMessage(0,Looksmith)").text);
}

TEST_F(StudentdTest, OversizedMessageIsNotRelayed) {
  RegisterRecorder();
  // One byte over MAX_MESSAGE_BYTES is refused by the library call itself.
  EXPECT_NE(0, m_pApi->PostMessage(0, std::string(P::MAX_MESSAGE_BYTES + 1, 'm')));
  ASSERT_EQ(0, m_pApi->PostMessage(1, "after"));
  ASSERT_EQ("OnMessage(1,after)", m_Recorder.WaitFor("OnMessage(1,after)").text);
  // The message posted after the oversized one is the only event, so the oversized text never
  // reached OnMessage.
  EXPECT_EQ(1u, m_Recorder.Events().size()) << "only the bounded message was relayed";
}

// Calls a control interface method directly on the system bus, without the control tool, and
// expects an (i) reply. A floating params is consumed by the call. ASSERT_NE returns from this
// void function early when there is no bus.
void EmitControl(const char* method, GVariant* params) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  ASSERT_NE(nullptr, bus);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH, P::CONTROL_INTERFACE, method, params,
      G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NONE, P::CALL_TIMEOUT_MS, nullptr, nullptr);
  EXPECT_NE(nullptr, reply) << method;
  if (reply != nullptr) {
    g_variant_unref(reply);
  }
  g_object_unref(bus);
}

int Count(const std::vector<CallbackEvent>& events, const std::string& text) {
  int n = 0;
  for (const CallbackEvent& e : events) {
    // The bool adds 0 or 1.
    n += e.text == text;
  }
  return n;
}

// A burst of identical change notifications that arrives while a callback is busy is delivered
// once, and a lock notification of the same burst is not held back behind it.
TEST_F(StudentdTest, BurstOfChangesArrivesFoldedAndLockIsNotHeldBack) {
  RegisterRecorder();
  std::mutex mutex;
  std::condition_variable cond;
  bool busy = false;
  bool released = false;
  // Only the first OnMessage blocks: it reports busy and waits until released. Every later call
  // returns at once because released is then true.
  m_Recorder.onMessage = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (released) {
      return;
    }
    busy = true;
    cond.notify_all();
    cond.wait(lock, [&] { return released; });
  };
  EmitControl("EmitMessage", g_variant_new("(is)", 0, "Pinwell"));
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Gives the first callback up to 10 s to start blocking before the burst is sent.
    ASSERT_TRUE(cond.wait_for(lock, std::chrono::seconds(10), [&] { return busy; }));
  }
  // 200 identical messages and 200 identical tab navigation changes queue up behind the blocked
  // callback.
  for (int i = 0; i < 200; ++i) {
    EmitControl("EmitMessage", g_variant_new("(is)", 0, "Pinwell"));
    EmitControl("EmitTabNavPolicyChanged", g_variant_new("()"));
  }
  // Sent last, yet expected to be delivered before the folded notifications.
  EmitControl("EmitLockStatusChanged", g_variant_new("(b)", TRUE));
  // An answer on the handle's connection comes after every signal sent before it, so the whole
  // burst has reached the library when this returns.
  std::string teacher;
  int status = 0;
  ASSERT_EQ(0, m_pApi->GetConnectedTeacher(teacher, status));
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  cond.notify_all();
  // A final message marks the end: once it arrives, everything before it has been delivered.
  ASSERT_EQ(0, m_pApi->PostMessage(1, "end"));
  ASSERT_EQ("OnMessage(1,end)", m_Recorder.WaitFor("OnMessage(1,end)").text);

  const std::vector<CallbackEvent> events = m_Recorder.Events();
  // 201 identical messages arrive as 2: the one that blocked, and one for the whole folded burst.
  EXPECT_EQ(2, Count(events, "OnMessage(0,Pinwell)"));
  EXPECT_EQ(1, Count(events, "NotifyTabNavPolicyChanged()"));
  ASSERT_EQ(1, Count(events, "NotifyLockStatusChanged(1)"));
  // Index 0 is the blocked OnMessage, so the lock must come directly after it.
  EXPECT_EQ("NotifyLockStatusChanged(1)", events.at(1).text) << "right after the busy callback";
}

// A handle released by its own callback must neither hang nor crash.
TEST_F(StudentdTest, HandleReleasedFromInsideItsCallback) {
  IPCAPI::IPCStudentAPI* handle = nullptr;
  ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &handle));
  CallbackRecorder recorder;
  // The handle is captured by reference, so the pointer the test holds becomes null once the
  // callback has released the handle.
  recorder.onSearch = [&handle] {
    IPCAPI::UninitializeQELLibrary(handle);
    handle = nullptr;
  };
  ASSERT_EQ(0, handle->RegisterCallBack(&recorder));
  ASSERT_EQ(0, handle->SearchTeacher());
  // No teacher list is written in this test, so the search reports no teachers.
  EXPECT_EQ("SearchTeacherCallBack()", recorder.WaitFor("SearchTeacherCallBack()").text);
  // Waits until the daemon lists no clients. The fixture's m_pApi never registered in this test,
  // so an empty list means this handle's registration is gone.
  EXPECT_TRUE(QelTest::WaitUntil([] { return !StudentDaemonProcess::Control({"clients"}).out.size(); }));
}

// The bus address points at a socket path that does not exist, so the client's
// InitializeQELLibrary fails; it prints "init failed" and exits with 1. Initialisation without a
// daemon but with a bus succeeds, as restart_test.cc shows.
TEST(IpcLibrary, InitializeFailsOnlyWithoutABus) {
  QelTest::CommandResult r = QelTest::RunCommand(
      {"env", "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus", TestClientPath(), "post",
       "0", "x"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("init failed\n", r.out);
}

TEST(IpcLibrary, UninitializeAcceptsNull) {
  // Null must be accepted both as a bare nullptr and as a typed IPCAPIBase pointer. Reaching
  // SUCCEED without a crash is the pass.
  IPCAPI::UninitializeQELLibrary(nullptr);
  IPCAPI::IPCAPIBase* none = nullptr;
  IPCAPI::UninitializeQELLibrary(none);
  SUCCEED();
}

}  // namespace
}  // namespace StudentDaemonTest
