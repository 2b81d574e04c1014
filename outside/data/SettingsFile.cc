#include "SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "LibQELDataCommon.h"

namespace LibQELData {
namespace SettingsFile {
namespace {

std::string Describe(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        errno = EIO;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The rename is durable only once the folder itself is on disk.
bool SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool ok = fsync(fd) == 0;
  int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

std::string FolderOf(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  std::string result = folder;
  g_free(folder);
  return result;
}

// The temporary file of a write of path: "." + its name + "." + six characters of mkostemp.
std::string TemporaryPrefix(const std::string& baseName) {
  return "." + baseName + ".";
}
constexpr std::size_t kTemporarySuffixBytes = 6;

std::string BaseOf(const std::string& path) {
  gchar* base = g_path_get_basename(path.c_str());
  std::string result = base;
  g_free(base);
  return result;
}

// Where a save of path lands. A symlink that only root could have placed (owned by root, in a
// folder owned by root that nobody else may write) is the administrator's redirection, such as
// the student-editable files of /etc/QEL that lead into a folder students may write: the save
// goes to its target. Only this one link is followed; whatever sits at the target, a link
// included, is replaced. Any other link is replaced, never followed, since anyone who can write
// the folder may have planted it.
std::string SaveTarget(const std::string& path) {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || link.st_uid != 0) {
    return path;
  }
  const std::string folder = FolderOf(path);
  struct stat dir;
  if (stat(folder.c_str(), &dir) != 0 || dir.st_uid != 0 || (dir.st_mode & (S_IWGRP | S_IWOTH))) {
    return path;
  }
  gchar* target = g_file_read_link(path.c_str(), nullptr);
  if (target == nullptr || target[0] == '\0' || g_str_has_suffix(target, "/")) {
    g_free(target);
    return path;
  }
  std::string result = g_path_is_absolute(target) ? target : folder + "/" + target;
  g_free(target);
  return result;
}

// Replaces path itself (temporary file in its folder, fsync, rename, fsync of the folder).
int ReplaceFile(const std::string& path, const std::string& content, std::string& error);

}  // namespace

int Read(const std::string& path, std::size_t maxBytes, std::string& content, std::string& error) {
  content.clear();
  // O_NONBLOCK: a FIFO planted at the path must not hang the reader; it is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = Describe("cannot open", path);
    return LIBQELDATA_FAILURE;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file: " + path;
    close(fd);
    return LIBQELDATA_FAILURE;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    error = "file larger than " + std::to_string(maxBytes) + " bytes: " + path;
    close(fd);
    return LIBQELDATA_INVALID_ARGS;
  }
  // Room for the file as it is now and one byte more. The size may change while reading: a file
  // that grew gets more room, up to one byte past the limit, which is enough to notice.
  std::string buffer(std::min<std::size_t>(st.st_size, maxBytes) + 1, '\0');
  std::size_t total = 0;
  for (;;) {
    if (total == buffer.size()) {
      if (buffer.size() > maxBytes) {
        break;
      }
      buffer.resize(std::min(buffer.size() * 2, maxBytes + 1));
    }
    ssize_t n = read(fd, &buffer[total], buffer.size() - total);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      error = Describe("cannot read", path);
      close(fd);
      return LIBQELDATA_FAILURE;
    }
    if (n == 0) {
      break;
    }
    total += static_cast<std::size_t>(n);
  }
  close(fd);
  if (total > maxBytes) {
    error = "file larger than " + std::to_string(maxBytes) + " bytes: " + path;
    return LIBQELDATA_INVALID_ARGS;
  }
  buffer.resize(total);
  content.swap(buffer);
  return LIBQELDATA_SUCCESS;
}

int WriteAtomically(const std::string& path, const std::string& content, std::string& error) {
  if (path.empty() || path.back() == '/') {
    error = "no file name in \"" + path + "\"";
    return LIBQELDATA_INVALID_ARGS;
  }
  return ReplaceFile(SaveTarget(path), content, error);
}

namespace {

int ReplaceFile(const std::string& path, const std::string& content, std::string& error) {
  const std::string folder = FolderOf(path);
  std::string temp = folder + "/" + TemporaryPrefix(BaseOf(path)) + "XXXXXX";
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) {
    error = Describe("cannot create a temporary file in", folder);
    return LIBQELDATA_FAILURE;
  }
  auto fail = [&](const char* what, const std::string& subject) {
    error = Describe(what, subject);
    if (fd >= 0) {
      close(fd);
    }
    unlink(temp.c_str());
    return LIBQELDATA_FAILURE;
  };
  if (!WriteAll(fd, content)) {
    return fail("cannot write", temp);
  }
  if (fsync(fd) != 0) {
    return fail("cannot sync", temp);
  }
  if (fchmod(fd, 0644) != 0) {
    return fail("cannot set the mode of", temp);
  }
  if (close(fd) != 0) {
    fd = -1;
    return fail("cannot close", temp);
  }
  fd = -1;
  if (rename(temp.c_str(), path.c_str()) != 0) {
    return fail("cannot rename the new file over", path);
  }
  error.clear();
  if (!SyncFolder(folder)) {
    // The new file is complete and in place; only its durability across a power cut is in
    // doubt, so this is reported but is not a failure of the write.
    error = Describe("cannot sync the folder", folder);
  }
  return LIBQELDATA_SUCCESS;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& folder, const std::string& baseName,
                           long minAgeSeconds) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    return 0;
  }
  const std::string prefix = TemporaryPrefix(baseName);
  const time_t now = time(nullptr);
  int removed = 0;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + kTemporarySuffixBytes || name.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    struct stat st;
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        now - st.st_mtime < minAgeSeconds) {
      continue;
    }
    if (unlinkat(dirfd(dir), name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  closedir(dir);
  return removed;
}

}  // namespace SettingsFile
}  // namespace LibQELData
