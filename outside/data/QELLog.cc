// The log file is opened once and kept; before each line it is checked to still be the file at
// the path (another process of the same program may have rotated it, or someone replaced it), and
// reopened otherwise. Opening never follows a symlink and accepts only a regular file owned by
// the effective user. Any problem drops the line: logging never fails a program.
//
// Root's programs log into a folder only root may write. Everyone else logs into a folder of
// their own (see UserFolder.h), so no student can take, block or read another student's log.
//
// A full file is renamed aside and compressed into the first of the old generations; the
// trace lines are highly repetitive, so a school day of them fits in a few hundred KiB.
#include "QELLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixoutputstream.h>
#include <glib.h>

#include "UserFolder.h"

namespace LibQELData {
namespace {

constexpr off_t kMaxLogBytes = 4 * 1024 * 1024;
// Old generations: NAME.1.gz (newest) to NAME.20.gz; the oldest are removed while together they
// hold more than kMaxOldBytes, so the whole log stays below 12 MiB whatever is written.
constexpr int kMaxGenerations = 20;
constexpr off_t kMaxOldBytes = 8 * 1024 * 1024;
// A longer text is cut, so that one call cannot outgrow the file's bound by itself.
constexpr std::size_t kMaxTextBytes = 8 * 1024;
const char kCutMark[] = "[...]";
const char kRootLogFolder[] = QEL_ROOT "/var/log/QEL/";
// The last place a user's log may go when the user has neither a home nor a runtime folder.
const char kSharedFolder[] = QEL_ROOT "/tmp/";

struct LogFile {
  std::mutex mutex;
  int fd = -1;
  std::string path;
  // The folder found for folderUid; "" when there is none (lines then go to stderr only).
  bool folderKnown = false;
  uid_t folderUid = 0;
  std::string folder;
  std::vector<std::string> pending;  // level-2 texts about the folder, for the next line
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

std::string FileName() { return ProgramName() + "." + std::to_string(geteuid()) + ".log"; }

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
  int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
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

void WriteAll(int fd, const std::string& line);

// NOTE: assumes log.mutex is held. The folder of the effective user's log, looked for once per
// user; planted paths met on the way are reported in the log that is then used.
const std::string& Folder(LogFile& log) {
  const uid_t uid = geteuid();
  if (log.folderKnown && log.folderUid == uid) {
    return log.folder;
  }
  std::vector<UserFolder::Refusal> refusals;
  std::string folder;
  if (uid == 0) {
    g_mkdir_with_parents(kRootLogFolder, 0755);
    folder = kRootLogFolder;
  } else {
    folder = UserFolder::State(refusals);
    if (folder.empty()) {
      folder = UserFolder::Runtime(refusals);
    }
    if (folder.empty()) {
      folder = UserFolder::InShared(kSharedFolder, refusals);
    }
  }
  for (const UserFolder::Refusal& r : refusals) {
    log.pending.push_back("Log: not using " + r.path + ": " + r.why);
  }
  if (folder.empty()) {
    log.pending.push_back("Log: no folder of this user's own; lines go to stderr");
  }
  log.folderKnown = true;
  log.folderUid = uid;
  log.folder = folder;
  return log.folder;
}

std::string Generation(const std::string& path, int n) {
  return path + "." + std::to_string(n) + ".gz";
}

// Writes what fd holds, gzip-compressed, to a new file at out. false on any failure.
bool Compress(int fd, const std::string& out) {
  int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (outFd < 0) {
    return false;
  }
  GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 1);
  GOutputStream* file = g_unix_output_stream_new(outFd, TRUE);
  GOutputStream* stream = g_converter_output_stream_new(file, G_CONVERTER(compressor));
  bool ok = true;
  char buffer[64 * 1024];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      ok = false;
    }
    if (n <= 0) {
      break;
    }
    at += n;
    if (!g_output_stream_write_all(stream, buffer, n, nullptr, nullptr, nullptr)) {
      ok = false;
      break;
    }
  }
  ok = g_output_stream_close(stream, nullptr, nullptr) && ok;
  g_object_unref(stream);
  g_object_unref(file);
  g_object_unref(compressor);
  if (!ok) {
    unlink(out.c_str());
  }
  return ok;
}

// NOTE: assumes log.mutex is held and log.fd is the full file at log.path. The file is renamed
// aside first, so every other process of the program starts a new one at once; the old
// generations move up by one, and the oldest go while together they are over the bound.
void Rotate(LogFile& log) {
  const std::string pid = std::to_string(getpid());
  const std::string aside = log.path + ".rotating." + pid;
  if (rename(log.path.c_str(), aside.c_str()) != 0) {
    return;
  }
  const std::string packed = log.path + ".packing." + pid;
  const bool ok = Compress(log.fd, packed);
  unlink(aside.c_str());
  if (!ok) {
    return;
  }
  unlink(Generation(log.path, kMaxGenerations).c_str());
  for (int n = kMaxGenerations - 1; n >= 1; --n) {
    rename(Generation(log.path, n).c_str(), Generation(log.path, n + 1).c_str());
  }
  rename(packed.c_str(), Generation(log.path, 1).c_str());
  off_t total = 0;
  for (int n = 1; n <= kMaxGenerations; ++n) {
    struct stat st;
    if (lstat(Generation(log.path, n).c_str(), &st) != 0) {
      continue;
    }
    total += st.st_size;
    if (total > kMaxOldBytes && n > 1) {
      unlink(Generation(log.path, n).c_str());
    }
  }
}

// NOTE: assumes log.mutex is held. Leaves log.fd open on the current file, or -1.
void PrepareLog(LogFile& log) {
  const std::string& folder = Folder(log);
  const std::string path = folder.empty() ? "" : folder + FileName();
  struct stat st{};
  if (log.fd >= 0 && (path != log.path || !StillAtPath(log, st))) {
    CloseLog(log);
  }
  if (log.fd >= 0 && st.st_size >= kMaxLogBytes) {
    Rotate(log);
    CloseLog(log);
  }
  if (log.fd < 0 && !path.empty()) {
    log.path = path;
    log.fd = OpenLog(path);
  }
  for (const std::string& text : log.pending) {
    const std::string line = FormatLine(text, QEL_LOG_FAILURE, "LibQELData");
    if (log.fd >= 0) {
      WriteAll(log.fd, line);
    }
    WriteAll(STDERR_FILENO, line);
  }
  log.pending.clear();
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
  LogFile& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  const std::string& folder = Folder(log);
  return folder.empty() ? "" : folder + FileName();
}

}  // namespace LibQELData
