// Helpers for tests that need no GUI: files in the staged root, waiting for conditions, and
// child processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace QelTest {

using Millis = std::chrono::milliseconds;

// Writes content to path, creating missing folders. Fails the test on error.
void WriteFile(const std::string& path, const std::string& content);
// Writes content into the existing file at path (the same inode) and sets its access and
// modification times back to what they were: a change only the change time shows. Fails the
// test on error.
void RewriteInPlace(const std::string& path, const std::string& content);
// The file's content, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Removes a file, a symlink or a whole folder; missing paths are fine.
void RemovePath(const std::string& path);
void MakeDirs(const std::string& path);
// A new, empty folder (mode 0700) in the tests' temporary folder, removed again by the
// caller's RemovePath.
std::string MakeTempDir(const std::string& prefix);

// Polls cond (after running what is pending on the default GLib main context) until it holds or
// the timeout passes. Returns whether it held. In GUI tests the main context runs with the GDK
// lock released, as gtk_main runs it.
bool WaitUntil(const std::function<bool()>& cond, Millis timeout = Millis(10000));

// How WaitUntil runs the main context and sleeps; the GUI test main replaces both so that the
// GDK lock is released meanwhile.
void SetMainContextHooks(void (*runPending)(), void (*sleep)(Millis));

struct CommandResult {
  int status = -1;  // exit status, or -1 when it could not run
  std::string out;  // standard output
  std::string err;  // standard error
};
// Runs argv (no shell) to completion.
CommandResult RunCommand(const std::vector<std::string>& argv);

// A child process started without a shell; killed (SIGKILL) and reaped on destruction if still
// running.
class ChildProcess {
 public:
  // extraEnv entries are added to (or replace) the test's own environment.
  ChildProcess(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& extraEnv = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return m_pid; }
  bool started() const { return m_pid > 0; }
  // Waits for the exit; true when it ended within the timeout. status() then holds the raw
  // wait status.
  bool Wait(Millis timeout = Millis(10000));
  bool Running();
  void Kill(int signal);
  int status() const { return m_status; }
  // Exit code when the child exited normally, else -1.
  int ExitCode() const;

 private:
  pid_t m_pid = -1;
  int m_status = -1;
  bool m_reaped = false;
};

// Whether a server listens on the Unix socket at path. Its file appears at bind(), a moment before
// the server listens, so the file alone does not say a client can connect yet.
bool AcceptsConnections(const std::string& path);

// Makes the X window (an id as xdotool prints it) the one with the keyboard focus, through the
// window manager, and waits until the X server says it has it. The root window's
// _NET_ACTIVE_WINDOW (what windowactivate --sync waits for) can still name a window of an
// earlier test whose id the server has handed on, so it proves nothing.
bool FocusWindow(const std::string& window);

// Mapped windows of the X display whose WM_CLASS is exactly (name, cls).
std::vector<std::string> FindWindowsByWmClass(const std::string& name, const std::string& cls);
// xprop -id window property: the property's line(s), "" when missing.
std::string Xprop(const std::string& window, const std::string& property);

}  // namespace QelTest
