// The log file is opened once and kept; before each line it is checked to still be the file at
// the path (another process of the same program may have rotated it, or someone replaced it), and
// reopened otherwise. Opening never follows a symlink and accepts only a regular file owned by
// the effective user. Any problem drops the line: logging never fails a program.
#include "QELLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <glib.h>

namespace LibQELData {
namespace {

constexpr off_t kMaxLogBytes = 1024 * 1024;
// A longer text is cut, so that one call cannot outgrow the file's bound by itself.
constexpr std::size_t kMaxTextBytes = 8 * 1024;
const char kCutMark[] = "[...]";
// Root's programs log into a folder only root may write, so no student can take the name of
// root's log file first; everyone else logs below a sticky, world-writable folder inside it.
const char kRootLogFolder[] = QEL_ROOT "/var/log/QEL/";
const char kUserLogFolder[] = QEL_ROOT "/var/log/QEL/users/";

const char* LogFolder() { return geteuid() == 0 ? kRootLogFolder : kUserLogFolder; }

struct LogFile {
  std::mutex mutex;
  int fd = -1;
  std::string path;
};

// Never destroyed, so lines written during static destruction are still safe.
LogFile& TheLog() {
  static LogFile* log = new LogFile;
  return *log;
}

// argv[0]'s base name, as GTK later sets the program name; /proc/self/comm (cut to 15
// characters) only when that is unavailable.
std::string CommandName() {
  static const std::string name = [] {
    std::string command = program_invocation_short_name != nullptr
                              ? program_invocation_short_name : "";
    if (command.empty()) {
      if (FILE* f = std::fopen("/proc/self/comm", "re")) {
        char buffer[64] = {0};
        if (std::fgets(buffer, sizeof buffer, f) != nullptr) {
          command = buffer;
        }
        std::fclose(f);
      }
    }
    while (!command.empty() && command.back() == '\n') {
      command.pop_back();
    }
    return command.empty() ? std::string("unknown") : command;
  }();
  return name;
}

// The program name as a plain file name.
std::string ProgramName() {
  const char* prgname = g_get_prgname();
  std::string name = (prgname != nullptr && prgname[0] != '\0') ? prgname : CommandName();
  for (char& c : name) {
    if (!g_ascii_isalnum(c) && c != '-' && c != '_' && c != '.') {
      c = '_';
    }
  }
  return name;
}

std::string LogPath() {
  return LogFolder() + ProgramName() + "." + std::to_string(geteuid()) + ".log";
}

// Control characters would break the one-line-per-call promise; they are written escaped.
std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 && c != '\t') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// At most kMaxTextBytes, cut before a UTF-8 character rather than inside one.
std::string Bounded(std::string text) {
  if (text.size() <= kMaxTextBytes) {
    return text;
  }
  std::size_t end = kMaxTextBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  text.resize(end);
  return text + kCutMark;
}

std::string FormatLine(const std::string& text, LOGLEVEL level, const std::string& tag) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  char stamp[64];
  std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(stamp + n, sizeof stamp - n, ".%03ld", static_cast<long>(now.tv_usec / 1000));
  char ids[96];
  std::snprintf(ids, sizeof ids, " pid=%ld tid=%ld level=%d ", static_cast<long>(getpid()),
                static_cast<long>(gettid()), static_cast<int>(level));
  return std::string(stamp) + ids + "[" + Bounded(Escaped(tag)) + "] " + Bounded(Escaped(text)) +
         "\n";
}

bool IsOurs(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

int OpenLog(const std::string& path) {
  g_mkdir_with_parents(LogFolder(), 0755);
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                0600);
  if (fd < 0) {
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !IsOurs(st)) {
    close(fd);
    return -1;
  }
  return fd;
}

void CloseLog(LogFile& log) {
  if (log.fd >= 0) {
    close(log.fd);
  }
  log.fd = -1;
}

// NOTE: assumes log.mutex is held.
bool StillAtPath(const LogFile& log, struct stat& opened) {
  struct stat atPath;
  return fstat(log.fd, &opened) == 0 && lstat(log.path.c_str(), &atPath) == 0 &&
         opened.st_dev == atPath.st_dev && opened.st_ino == atPath.st_ino;
}

// NOTE: assumes log.mutex is held. Leaves log.fd open on the current file, or -1.
void PrepareLog(LogFile& log) {
  const std::string path = LogPath();
  struct stat st{};
  if (log.fd >= 0 && (path != log.path || !StillAtPath(log, st))) {
    CloseLog(log);
  }
  if (log.fd >= 0 && st.st_size >= kMaxLogBytes) {
    // Only one old generation is kept; the rename replaces it (or a link planted there).
    rename(log.path.c_str(), (log.path + ".old").c_str());
    CloseLog(log);
  }
  if (log.fd < 0) {
    log.path = path;
    log.fd = OpenLog(path);
  }
}

void WriteAll(int fd, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void CQELLog::WriteLine(std::string text, LOGLEVEL level, std::string tag, bool /*flag*/) {
  const std::string line = FormatLine(text, level, tag);
  LogFile& log = TheLog();
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    PrepareLog(log);
    if (log.fd >= 0) {
      WriteAll(log.fd, line);
    }
  }
  if (level == QEL_LOG_FAILURE) {
    WriteAll(STDERR_FILENO, line);
  }
}

std::string CQELLog::GetLogFilePath() {
  return LogPath();
}

}  // namespace LibQELData
