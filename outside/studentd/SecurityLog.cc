/*
 * Writes security events to a file of their own and copies each one to the daemon's log at failure
 * level. PasswordCheck always writes its line. Refusal draws on a per-uid budget that refills at
 * one line per kSecondsPerLine, up to kBurst; lines beyond the budget are only counted in
 * heldBack, and that count is added to the uid's next written line. Write opens the file lazily
 * through Open, keeps m_fd open between calls, and calls TurnOver to move a full file to FILE.1
 * before reopening; the destructor closes the descriptor.
 */
#include "SecurityLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <glib.h>

#include "QELLog.h"
#include "QELTrace.h"
#include "UserFolder.h"

namespace StudentDaemon {

using LibQELData::CQELLog;

namespace {

constexpr const char* kFileName = "qel-studentd.security.log";

// Root gets a fixed path under QEL_ROOT. Any other user gets a file in the folder
// UserFolder::State returns, and an empty folder gives an empty path. With an empty path, Write
// only copies lines to the daemon's log.
std::string DefaultPath() {
  if (geteuid() == 0) {
    return QEL_ROOT "/var/log/QEL/" + std::string(kFileName);
  }
  std::vector<LibQELData::UserFolder::Refusal> refusals;
  const std::string folder = LibQELData::UserFolder::State(refusals);
  return folder.empty() ? "" : folder + kFileName;
}

// The trailing space in the format lets the text follow the stamp directly. "YYYY-MM-DD HH:MM:SS "
// is 20 characters plus the terminator, which fits in 32 bytes.
std::string Stamp() {
  const time_t now = time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  return stamp;
}

}  // namespace

SecurityLog::SecurityLog(const std::string& path)
    : m_strPath(path.empty() ? DefaultPath() : path) {
  QEL_TRACE();
}

SecurityLog::~SecurityLog() {
  QEL_TRACE();
  if (m_fd >= 0) {
    close(m_fd);
  }
}

void SecurityLog::PasswordCheck(uid_t uid, const std::string& text) {
  QEL_TRACE();
  // operator[] creates a full budget for a new uid. A password check spends none of the budget,
  // but it reports and clears any refusals held back for that uid.
  Budget& budget = m_Budgets[uid];
  std::string line = text;
  if (budget.heldBack > 0) {
    line += " (" + std::to_string(budget.heldBack) + " refusals of this user held back)";
    budget.heldBack = 0;
  }
  Write(line);
}

void SecurityLog::Refusal(uid_t uid, const std::string& text) {
  QEL_TRACE();
  const long long now = g_get_monotonic_time();
  Budget& budget = m_Budgets[uid];
  budget.lines = std::min<double>(
      kBurst, budget.lines + (now - budget.updatedUs) / 1e6 / kSecondsPerLine);
  budget.updatedUs = now;
  // Root is never limited. For other uids a line is written only while at least one whole unit is
  // left; otherwise the refusal is only counted.
  if (uid != 0 && budget.lines < 1) {
    ++budget.heldBack;
    return;
  }
  budget.lines -= 1;
  std::string line = text;
  if (budget.heldBack > 0) {
    line += " (" + std::to_string(budget.heldBack) + " more held back)";
    budget.heldBack = 0;
  }
  Write(line);
  // Users who are quiet again need no entry: a full budget is the same as none.
  if (m_Budgets.size() > 256) {
    for (auto it = m_Budgets.begin(); it != m_Budgets.end();) {
      const bool full = it->second.heldBack == 0 &&
                        it->second.lines + (now - it->second.updatedUs) / 1e6 >= kBurst;
      it = full ? m_Budgets.erase(it) : std::next(it);
    }
  }
}

void SecurityLog::Write(const std::string& text) {
  QEL_TRACE();
  CQELLog::WriteLine(text, LibQELData::QEL_LOG_FAILURE, "", false);
  // Open is retried on every Write while no descriptor is held, so a file that appears later is
  // picked up.
  if (m_strPath.empty() || !Open()) {
    return;
  }
  struct stat st;
  // The size is checked before each write, so a file can grow past kMaxBytes by at most one line.
  // If fstat fails, the line is still written.
  if (fstat(m_fd, &st) == 0 && st.st_size >= kMaxBytes) {
    TurnOver();
    if (!Open()) {
      return;
    }
  }
  // One line per entry: the caller's part may hold anything.
  std::string line = Stamp() + text;
  // Tabs, newlines and other bytes below 0x20 become spaces; bytes of 0x80 and above, such as
  // UTF-8, pass unchanged.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20) {
      c = ' ';
    }
  }
  line += '\n';
  // A failed or short write is reported to the daemon's log every time and is not retried.
  if (write(m_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    CQELLog::WriteLine("qel-studentd: cannot write " + m_strPath, LibQELData::QEL_LOG_FAILURE,
                       "", false);
  }
}

// Never through a link, and only a file of the daemon's own user.
bool SecurityLog::Open() {
  // An open descriptor is reused, so the checks below run only once per file.
  if (m_fd >= 0) {
    return true;
  }
  gchar* folder = g_path_get_dirname(m_strPath.c_str());
  // The result is ignored: if the folder cannot be made, open fails and is reported below.
  g_mkdir_with_parents(folder, 0755);
  g_free(folder);
  // O_NOFOLLOW makes open fail when the last path component is a symbolic link. O_APPEND keeps
  // every write at the end, and 0600 applies only when the file is created.
  m_fd = open(m_strPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st;
  // An opened path that is not a regular file, or is owned by a uid other than the effective one,
  // is closed and treated as unopenable.
  if (m_fd >= 0 && (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
    close(m_fd);
    m_fd = -1;
  }
  // m_bOpenReported is never reset, so only the first failure to open is reported for the object's
  // lifetime.
  if (m_fd < 0 && !m_bOpenReported) {
    m_bOpenReported = true;
    CQELLog::WriteLine("qel-studentd: cannot open " + m_strPath, LibQELData::QEL_LOG_FAILURE, "",
                       false);
  }
  return m_fd >= 0;
}

// Closing first means the next Open creates a fresh file at m_strPath. rename replaces any earlier
// FILE.1, so only one older generation is kept.
void SecurityLog::TurnOver() {
  QEL_TRACE();
  close(m_fd);
  m_fd = -1;
  if (rename(m_strPath.c_str(), (m_strPath + ".1").c_str()) != 0) {
    CQELLog::WriteLine("qel-studentd: cannot turn over " + m_strPath,
                       LibQELData::QEL_LOG_FAILURE, "", false);
  }
}

}  // namespace StudentDaemon
