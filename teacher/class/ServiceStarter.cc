/*
 * Runs the service as a child in its own session, one process at a time, with its stdout and
 * stderr written to a fresh log, and waits for it asynchronously. Start returns at once while a
 * process is held; when the child exits, the wait callback takes the log's last line as the
 * reason, forgets the process and its pid, and hands the reason to the ended callback. The
 * destructor cancels that wait, so a starter destroyed first gets no callback while the child
 * keeps running.
 */
#include "ServiceStarter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "ConsoleProtocol.h"
#include "TeacherLog.h"

namespace TeacherClass {

namespace {

// Its own session: neither the window's end nor a terminal's hang-up ends the class.
void NewSession(gpointer) { setsid(); }

}  // namespace

ServiceStarter::ServiceStarter(ServiceStart start, std::string logFile,
                               std::function<void(const std::string&)> ended)
    : m_Start(std::move(start)),
      m_strLog(std::move(logFile)),
      m_Ended(std::move(ended)),
      m_pCancellable(g_cancellable_new()) {}

ServiceStarter::~ServiceStarter() {
  // The service stays: it serves the class, not the window.
  g_cancellable_cancel(m_pCancellable);
  g_object_unref(m_pCancellable);
  if (m_pProcess != nullptr) {
    g_object_unref(m_pProcess);
  }
}

bool ServiceStarter::HasSettings() const {
  return g_file_test(m_Start.settings.c_str(), G_FILE_TEST_EXISTS);
}

bool ServiceStarter::Start(std::string& error) {
  // A second Start while the child runs changes nothing and reports success.
  if (m_pProcess != nullptr) {
    return true;
  }
  gchar* folder = g_path_get_dirname(m_strLog.c_str());
  // The log's folder is prepared first; on failure PrepareConsoleFolder's error text is passed
  // back as it is.
  const bool prepared = Teacher::PrepareConsoleFolder(folder, error);
  g_free(folder);
  if (!prepared) {
    Teacher::LogFailure("cannot start the teacher service: " + error);
    return false;
  }
  // The log lies in the user's own 0700 runtime folder; a link planted there is not followed.
  const int log = open(m_strLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                       0600);
  // O_TRUNC has emptied the previous run's log, so LastLogLine reads only this run's output.
  if (log < 0) {
    error = m_strLog + ": " + g_strerror(errno);
    Teacher::LogFailure("cannot start the teacher service: " + error);
    return false;
  }
  // Each of stdout and stderr gets its own descriptor, whose ownership passes to the launcher; if
  // dup fails, stderr stays the window's own.
  const int logCopy = dup(log);
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_take_stdout_fd(launcher, log);
  if (logCopy >= 0) {
    g_subprocess_launcher_take_stderr_fd(launcher, logCopy);
  }
  // NewSession runs in the child after fork and before exec.
  g_subprocess_launcher_set_child_setup(launcher, NewSession, nullptr, nullptr);
  GError* gerror = nullptr;
  m_pProcess = g_subprocess_launcher_spawn(launcher, &gerror, m_Start.teacherd.c_str(), "--config",
                                           m_Start.settings.c_str(), nullptr);
  g_object_unref(launcher);
  if (m_pProcess == nullptr) {
    error = m_Start.teacherd + ": " + gerror->message;
    g_error_free(gerror);
    Teacher::LogFailure("cannot start the teacher service: " + error);
    return false;
  }
  // On Unix the identifier is the child's pid as decimal text.
  m_Pid = pid_t(atoi(g_subprocess_get_identifier(m_pProcess)));
  Teacher::LogInfo("started the teacher service (process " + std::to_string(m_Pid) + ")");
  g_subprocess_wait_async(
      m_pProcess, m_pCancellable,
      [](GObject* process, GAsyncResult* result, gpointer data) {
        GError* gerror = nullptr;
        // Only cancellation returns early; any other wait error still counts as the service's end.
        if (!g_subprocess_wait_finish(G_SUBPROCESS(process), result, &gerror) &&
            g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(gerror);
          return;  // the starter is gone
        }
        if (gerror != nullptr) {
          g_error_free(gerror);
        }
        auto* self = static_cast<ServiceStarter*>(data);
        // Read before the state is cleared; the child's last words are in the log because its
        // output went there.
        const std::string reason = self->LastLogLine();
        g_object_unref(self->m_pProcess);
        self->m_pProcess = nullptr;
        self->m_Pid = 0;
        Teacher::LogFailure("the teacher service ended: " + reason);
        if (self->m_Ended) {
          self->m_Ended(reason);
        }
      },
      this);
  return true;
}

// The service writes "DATE TIME [LEVEL] qel-teacherd: TEXT"; the teacher needs the TEXT.
std::string ServiceStarter::LastLogLine() const {
  gchar* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(m_strLog.c_str(), &text, &size, nullptr)) {
    return "";
  }
  std::string all(text, size);
  g_free(text);
  // Trailing newlines and spaces are dropped so the last non-empty line is taken: "a\nb\n\n"
  // becomes "a\nb" and then "b"; an empty log gives "".
  while (!all.empty() && (all.back() == '\n' || all.back() == ' ')) {
    all.pop_back();
  }
  std::string line = all.substr(all.rfind('\n') == std::string::npos ? 0 : all.rfind('\n') + 1);
  const std::string mark = "qel-teacherd: ";
  // A line without the mark is kept whole.
  const size_t at = line.find(mark);
  if (at != std::string::npos) {
    line = line.substr(at + mark.size());
  }
  // Its own words, in the teacher's language: valid text of a reasonable length.
  gchar* valid = g_utf8_make_valid(line.substr(0, 400).c_str(), -1);
  line = valid;
  g_free(valid);
  return line;
}

}  // namespace TeacherClass
