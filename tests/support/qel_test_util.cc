/*
 * Test helpers over GLib and POSIX: files, temporary folders under QEL_TEST_TMP, polling,
 * synchronous commands, child processes and X queries through xdotool and xprop. Most failures are
 * reported with ADD_FAILURE instead of a return value. WaitUntil calls through two function
 * pointers that SetMainContextHooks may replace. ChildProcess::Wait and FocusWindow poll through
 * WaitUntil, so the main context keeps running while they wait.
 */
#include "qel_test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace QelTest {

void MakeDirs(const std::string& path) {
  // g_mkdir_with_parents returns 0 when the folder already exists; the 0755 mode only applies to
  // folders it creates.
  if (g_mkdir_with_parents(path.c_str(), 0755) != 0) {
    ADD_FAILURE() << "cannot create folder " << path << ": " << g_strerror(errno);
  }
}

void WriteFile(const std::string& path, const std::string& content) {
  gchar* dir = g_path_get_dirname(path.c_str());
  MakeDirs(dir);
  g_free(dir);
  GError* error = nullptr;
  // g_file_set_contents writes a temporary file and renames it over path, so path gets a new
  // inode; RewriteInPlace writes through a stream for that reason.
  if (!g_file_set_contents(path.c_str(), content.data(), content.size(), &error)) {
    ADD_FAILURE() << "cannot write " << path << ": " << error->message;
    g_error_free(error);
  }
}

void RewriteInPlace(const std::string& path, const std::string& content) {
  // The times are read before writing so that they can be put back afterwards; only the change
  // time keeps the write.
  struct stat before {};
  if (stat(path.c_str(), &before) != 0) {
    ADD_FAILURE() << "cannot rewrite " << path << ": " << g_strerror(errno);
    return;
  }
  {
    // The stream is flushed and closed in this scope, so the write's time update lands before the
    // old times are restored.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) {
      ADD_FAILURE() << "cannot rewrite " << path;
      return;
    }
  }
  // times[0] is the access time and times[1] the modification time, both with nanoseconds.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    ADD_FAILURE() << "cannot set the times of " << path << " back: " << g_strerror(errno);
  }
}

std::string ReadFile(const std::string& path) {
  gchar* data = nullptr;
  gsize size = 0;
  // A missing file and an empty one both give "".
  if (!g_file_get_contents(path.c_str(), &data, &size, nullptr)) {
    return "";
  }
  std::string content(data, size);
  g_free(data);
  return content;
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat, so a dangling symlink counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

void RemovePath(const std::string& path) {
  if (path.empty() || path == "/") {
    return;
  }
  // "--" keeps a path starting with '-' from being taken as an option; rm's result is ignored.
  RunCommand({"rm", "-rf", "--", path});
}

std::string MakeTempDir(const std::string& prefix) {
  const std::string base = QEL_TEST_TMP;
  MakeDirs(base);
  std::string pattern = base + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
  }
  return buf.data();
}

namespace {

void RunPendingPlain() {
  // Dispatches ready sources without blocking until none is left.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void SleepPlain(Millis duration) { std::this_thread::sleep_for(duration); }

void (*g_runPending)() = RunPendingPlain;
void (*g_sleep)(Millis) = SleepPlain;

}  // namespace

void SetMainContextHooks(void (*runPending)(), void (*sleep)(Millis)) {
  g_runPending = runPending;
  g_sleep = sleep;
}

bool WaitUntil(const std::function<bool()>& cond, Millis timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // cond is checked before the deadline, so it is evaluated at least once even with a zero
  // timeout; with the default 10000 ms and 10 ms sleeps that is at most about 1000 checks.
  for (;;) {
    g_runPending();
    if (cond()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    g_sleep(Millis(10));
  }
}

CommandResult RunCommand(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  for (const auto& a : argv) {
    args.push_back(const_cast<gchar*>(a.c_str()));
  }
  args.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  CommandResult result;
  // A null environment lets the child inherit this process's; both output streams are captured.
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    &err, &status, &error)) {
    // When the program cannot be started, status stays -1 and err holds GLib's reason.
    result.err = error->message;
    g_error_free(error);
    return result;
  }
  result.out = out ? out : "";
  result.err = err ? err : "";
  g_free(out);
  g_free(err);
  // Death by a signal also gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& extraEnv) {
  std::vector<gchar*> args;
  for (const auto& a : argv) {
    args.push_back(const_cast<gchar*>(a.c_str()));
  }
  args.push_back(nullptr);
  // A copy of the environment; each extra entry replaces an existing variable of that name, and
  // the copy is freed after spawning.
  gchar** env = g_get_environ();
  for (const auto& kv : extraEnv) {
    env = g_environ_setenv(env, kv.first.c_str(), kv.second.c_str(), TRUE);
  }
  GError* error = nullptr;
  GPid pid = 0;
  // DO_NOT_REAP_CHILD leaves the exit status for Running's waitpid to collect.
  if (g_spawn_async(nullptr, args.data(), env,
                    GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr,
                    nullptr, &pid, &error)) {
    m_pid = pid;
  } else {
    // m_pid stays -1, so started() is false and Kill and Running do nothing.
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
    g_error_free(error);
  }
  g_strfreev(env);
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0 && !m_reaped) {
    kill(m_pid, SIGKILL);
    Wait(Millis(5000));
  }
}

bool ChildProcess::Running() {
  if (m_pid <= 0 || m_reaped) {
    return false;
  }
  int status = 0;
  // WNOHANG returns 0 while the child runs; an error (-1) gives false without marking the child
  // reaped.
  pid_t r = waitpid(m_pid, &status, WNOHANG);
  if (r == m_pid) {
    m_status = status;
    m_reaped = true;
    return false;
  }
  return r == 0;
}

bool ChildProcess::Wait(Millis timeout) {
  return WaitUntil([this] { return !Running(); }, timeout);
}

void ChildProcess::Kill(int signal) {
  if (m_pid > 0 && !m_reaped) {
    kill(m_pid, signal);
  }
}

int ChildProcess::ExitCode() const {
  return m_reaped && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

std::vector<std::string> FindWindowsByWmClass(const std::string& name, const std::string& cls) {
  CommandResult r = RunCommand({"xdotool", "search", "--onlyvisible", "--classname", "^" + name + "$"});
  // xprop shows WM_CLASS as = "name", "class", so this substring needs both parts to match
  // exactly.
  const std::string wanted = "= \"" + name + "\", \"" + cls + "\"";
  std::vector<std::string> ids;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && Xprop(line, "WM_CLASS").find(wanted) != std::string::npos) {
      ids.push_back(line);
    }
  }
  return ids;
}

bool AcceptsConnections(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL that the zeroed struct supplies.
  if (path.size() >= sizeof(address.sun_path)) {
    return false;
  }
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  // A Unix stream connect is refused until the server calls listen.
  const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return accepted;
}

bool FocusWindow(const std::string& window) {
  // Asked again while it has no focus: the window manager may still be busy with another window.
  return WaitUntil([&] {
    // xdotool prints the focused window's decimal id followed by a newline.
    if (RunCommand({"xdotool", "getwindowfocus"}).out == window + "\n") {
      return true;
    }
    RunCommand({"xdotool", "windowactivate", window});
    return false;
  });
}

std::string Xprop(const std::string& window, const std::string& property) {
  CommandResult r = RunCommand({"xprop", "-id", window, property});
  // xprop can exit 0 while reporting a missing property or atom, so its text is checked too.
  if (r.status != 0 || r.out.find("not found") != std::string::npos ||
      r.out.find("no such atom") != std::string::npos) {
    return "";
  }
  return r.out;
}

}  // namespace QelTest
