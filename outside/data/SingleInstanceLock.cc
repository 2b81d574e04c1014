// Single-instance locks: flock on a lock file, held through a descriptor that stays open for the
// life of the process, so the kernel releases the lock when the process ends, however it ends.
// The lock is one user's alone (see UserLockFile): the programs' behaviour within one session is
// unchanged, and nobody else can take, block or plant it.
#include "SingleInstanceLock.h"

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
#include "UserFolder.h"

namespace LibQELData {
namespace {

struct HeldLocks {
  std::mutex mutex;
  std::map<std::string, int> fds;  // named path -> open descriptor, never closed
};

HeldLocks& Held() {
  static HeldLocks* held = new HeldLocks;
  return *held;
}

void LogRefusal(const std::string& path, const std::string& why) {
  CQELLog::WriteLine("GetLock " + path + ": " + why, QEL_LOG_FAILURE, "LibQELData", false);
}

// O_NONBLOCK keeps a FIFO at the path from blocking the open; it is refused afterwards.
int OpenLockFile(const std::string& path) {
  const int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  return open(path.c_str(), O_RDWR | O_CREAT | flags, 0600);
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string UserLockFile(const std::string& path) {
  std::vector<UserFolder::Refusal> refusals;
  std::string folder = UserFolder::Runtime(refusals);
  if (folder.empty()) {
    folder = UserFolder::InShared(Folder(path), refusals);
  }
  if (folder.empty()) {
    const std::string state = UserFolder::State(refusals);
    if (!state.empty()) {
      folder = UserFolder::Own(state, "locks." + UserFolder::HostName(), refusals);
    }
  }
  for (const UserFolder::Refusal& r : refusals) {
    LogRefusal(path, "not using " + r.path + ": " + r.why);
  }
  return folder.empty() ? "" : folder + FileName(path);
}

int CQELDataTools::GetLock(std::string path) {
  HeldLocks& held = Held();
  std::lock_guard<std::mutex> guard(held.mutex);
  if (held.fds.count(path) != 0) {
    return 1;
  }
  const std::string file = UserLockFile(path);
  if (file.empty()) {
    // Better a second instance than a student left at a bare screen.
    LogRefusal(path, "no folder of this user's own for the lock; running without it");
    return 1;
  }
  int fd = OpenLockFile(file);
  if (fd < 0) {
    LogRefusal(file, errno == ELOOP ? "a symlink is never followed" : std::strerror(errno));
    return 0;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    LogRefusal(file, "not a regular file");
    close(fd);
    return 0;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    if (error != EWOULDBLOCK) {
      LogRefusal(file, std::strerror(error));
    } else {
      CQELLog::WriteLine("GetLock " + file + ": held by another process", QEL_LOG_INFO,
                         "LibQELData", false);
    }
    return 0;
  }
  held.fds[path] = fd;
  return 1;
}

}  // namespace LibQELData
