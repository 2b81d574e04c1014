// Single-instance locks: flock on a lock file, held through a descriptor that stays open for the
// life of the process, so the kernel releases the lock when the process ends, however it ends.
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QELDataTools.h"
#include "QELLog.h"

namespace LibQELData {
namespace {

struct HeldLocks {
  std::mutex mutex;
  std::map<std::string, int> fds;  // path -> open descriptor, never closed
};

HeldLocks& Held() {
  static HeldLocks* held = new HeldLocks;
  return *held;
}

void LogRefusal(const std::string& path, const std::string& why) {
  CQELLog::WriteLine("GetLock " + path + ": " + why, QEL_LOG_FAILURE, "LibQELData", false);
}

// O_NONBLOCK keeps a FIFO planted at the path from blocking the open; it is refused afterwards.
int OpenLockFile(const std::string& path) {
  const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | flags, 0644);
  if (fd < 0 && errno == EACCES) {
    // A lock file left by another user in a sticky folder: flock works on a read-only
    // descriptor too.
    fd = open(path.c_str(), O_RDONLY | flags);
  }
  return fd;
}

}  // namespace

int CQELDataTools::GetLock(std::string path) {
  HeldLocks& held = Held();
  std::lock_guard<std::mutex> guard(held.mutex);
  if (held.fds.count(path) != 0) {
    return 1;
  }
  int fd = OpenLockFile(path);
  if (fd < 0) {
    LogRefusal(path, errno == ELOOP ? "a symlink is never followed" : std::strerror(errno));
    return 0;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    LogRefusal(path, "not a regular file");
    close(fd);
    return 0;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    if (error != EWOULDBLOCK) {
      LogRefusal(path, std::strerror(error));
    } else {
      CQELLog::WriteLine("GetLock " + path + ": held by another process", QEL_LOG_INFO,
                         "LibQELData", false);
    }
    return 0;
  }
  held.fds[path] = fd;
  return 1;
}

}  // namespace LibQELData
