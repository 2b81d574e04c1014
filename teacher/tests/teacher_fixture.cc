/*
 * Prepares, for each test, a temporary folder holding a school authority with a certificate for
 * "Ms Rowan" and a private runtime folder, then lets the test start qel-teacherd and run the
 * console against it. StartTeacher runs the service through /bin/sh so that its standard output
 * and standard error land in files, and reads the listening port from the first output line.
 * Console runs the console program with the same runtime folder and collects its output while the
 * main context turns. SetUp must run before StartTeacher, and StartTeacher before NewStudent or
 * Console, because it sets the teacher name and port they use.
 */
#include "teacher_fixture.h"

#include <sys/stat.h>

#include "CertAuthority.h"

namespace TeacherTest {

void TeacherFixture::SetUp() {
  m_strDir = QelTest::MakeTempDir("teacher");
  m_strCa = m_strDir + "/ca";
  m_strRuntime = m_strDir + "/run";
  // mkdir fails if the folder already exists, and the ASSERT then returns from SetUp.
  ASSERT_EQ(0, mkdir(m_strRuntime.c_str(), 0700));
  std::string error;
  ASSERT_TRUE(Teacher::InitAuthority(m_strCa, error)) << error;
  // Only this name gets a certificate, yet StartTeacher reads <name>.pem and <name>.key from the
  // authority, so any other teacher name needs its own IssueCertificate first.
  ASSERT_TRUE(Teacher::IssueCertificate(m_strCa, "Ms Rowan", error)) << error;
}

void TeacherFixture::TearDown() {
  if (m_pTeacher) {
    // The service is waited for before its folder, which holds its log and runtime files, is
    // removed.
    m_pTeacher->Kill(SIGTERM);
    m_pTeacher->Wait();
    m_pTeacher.reset();
  }
  QelTest::RemovePath(m_strDir);
}

bool TeacherFixture::StartTeacher(const std::string& name, const TeacherMachine& machine) {
  m_strTeacher = name;
  const std::string out = m_strDir + "/teacherd.out";
  // Removing the old output keeps a second StartTeacher from reading the previous run's
  // "listening" line.
  QelTest::RemovePath(out);
  // The values are passed as $1..$6 after "sh" as $0, so the shell does not re-split names with
  // spaces or quotes; exec replaces the shell, so SIGTERM reaches qel-teacherd itself; standard
  // error is appended, so the log grows across restarts.
  const std::string command = "exec '" QEL_TEACHERD "' --name \"$1\" --cert \"$2\" --key \"$3\" "
                              "--listen \"$4\" >\"$5\" 2>>\"$6\"";
  // The prefix comes first, so the whole shell command runs under it.
  std::vector<std::string> argv = machine.prefix;
  argv.insert(argv.end(), {"/bin/sh", "-c", command, "sh", name, m_strCa + "/" + name + ".pem",
                           m_strCa + "/" + name + ".key", machine.listen, out,
                           m_strDir + "/teacherd.err"});
  m_pTeacher = std::make_unique<QelTest::ChildProcess>(
      argv, std::map<std::string, std::string>{
                {"XDG_RUNTIME_DIR", m_strRuntime},
                // Without a bus of its own, whatever Avahi this machine runs, the service under
                // test finds none.
                {"DBUS_SYSTEM_BUS_ADDRESS", machine.systemBus.empty()
                                                ? "unix:path=" + m_strDir + "/no-system-bus"
                                                : machine.systemBus}});
  std::string line;
  const bool up = QelTest::WaitUntil([&] {
    line = QelTest::ReadFile(out);
    // Stops at the first complete line, or as soon as the service has exited.
    return line.find('\n') != std::string::npos || !m_pTeacher->Running();
  });
  unsigned port = 0;
  if (!up || sscanf(line.c_str(), "listening on port %u", &port) != 1) {
    ADD_FAILURE() << "qel-teacherd did not start: " << TeacherLog();
    return false;
  }
  m_uPort = guint16(port);
  return true;
}

ConsoleResult TeacherFixture::Console(const std::vector<std::string>& args) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  // The same runtime folder lets the console find the service's socket.
  g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", m_strRuntime.c_str(), TRUE);
  std::vector<const gchar*> argv{QEL_TEACHER_CONSOLE};
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  // spawnv needs a null-terminated array; the pointers stay valid because args outlives the call.
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  ConsoleResult result;
  if (process == nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return result;
  }
  // The console is waited for with the main context turning, so the test's students answer.
  struct Wait {
    bool done = false;
    gchar* out = nullptr;
    gchar* err = nullptr;
  } wait;
  // The callback writes into the stack struct wait, so this function must not return before done
  // is set.
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &w->out, &w->err,
                                             nullptr);
        w->done = true;
      },
      &wait);
  if (!QelTest::WaitUntil([&] { return wait.done; }, QelTest::Millis(30000))) {
    ADD_FAILURE() << "the console did not end";
    g_subprocess_force_exit(process);
    // Waited for again after the forced exit, because the pending callback still writes into wait.
    QelTest::WaitUntil([&] { return wait.done; });
  }
  g_subprocess_wait(process, nullptr, nullptr);
  // -1 when the console was ended by a signal rather than by exiting.
  result.status = g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
  result.out = wait.out != nullptr ? wait.out : "";
  result.err = wait.err != nullptr ? wait.err : "";
  g_free(wait.out);
  g_free(wait.err);
  g_object_unref(process);
  return result;
}

}  // namespace TeacherTest
