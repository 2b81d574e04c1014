#include "UserFolder.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

namespace LibQELData {
namespace UserFolder {
namespace {

std::string Uid() { return std::to_string(geteuid()); }

enum class Check { Usable, Missing, Refused };

// Makes the folder (mode 0700) when asked and it is missing, then checks that what is at the
// path is a directory, not a link, owned by the effective user and writable by nobody else.
Check EnsureOwn(const std::string& path, bool create, std::vector<Refusal>& refusals) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    refusals.push_back({path, std::strerror(errno)});
    return Check::Refused;
  }
  // O_NONBLOCK: a FIFO planted at the path must not block; O_DIRECTORY refuses it anyway.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && !create) {
      return Check::Missing;
    }
    std::string why = error == ELOOP     ? "a symlink, never followed"
                      : error == ENOTDIR ? "not a folder"
                                         : std::strerror(error);
    refusals.push_back({path, why});
    return Check::Refused;
  }
  struct stat st;
  const int statResult = fstat(fd, &st);
  close(fd);
  if (statResult != 0) {
    refusals.push_back({path, std::strerror(errno)});
    return Check::Refused;
  }
  if (st.st_uid != geteuid()) {
    refusals.push_back({path, "owned by uid " + std::to_string(st.st_uid) + ", not by uid " + Uid()});
    return Check::Refused;
  }
  if ((st.st_mode & 022) != 0) {
    refusals.push_back({path, "writable by other users"});
    return Check::Refused;
  }
  return Check::Usable;
}

}  // namespace

std::string Runtime(std::vector<Refusal>& refusals) {
  const std::string runtime = QEL_ROOT "/run/user/" + Uid();
  if (EnsureOwn(runtime, false, refusals) != Check::Usable) {
    return "";
  }
  const std::string folder = runtime + "/QEL";
  return EnsureOwn(folder, true, refusals) == Check::Usable ? folder + "/" : "";
}

std::string Own(const std::string& parent, const std::string& name,
                std::vector<Refusal>& refusals) {
  std::string folder = parent;
  if (folder.empty() || folder.back() != '/') {
    folder += '/';
  }
  folder += name;
  return EnsureOwn(folder, true, refusals) == Check::Usable ? folder + "/" : "";
}

std::string InShared(const std::string& shared, std::vector<Refusal>& refusals) {
  return Own(shared, "QEL-" + Uid(), refusals);
}

std::string State(std::vector<Refusal>& refusals) {
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return "";
  }
  // A home that does not exist (system accounts) is no refusal: there is nothing to use.
  std::string folder = found->pw_dir;
  if (EnsureOwn(folder, false, refusals) != Check::Usable) {
    return "";
  }
  for (const char* part : {".local", "state", "QEL"}) {
    folder = Own(folder, part, refusals);
    if (folder.empty()) {
      return "";
    }
  }
  return folder;
}

std::string HostName() {
  std::string name = g_get_host_name();
  for (char& c : name) {
    if (!g_ascii_isalnum(c) && c != '-' && c != '.') {
      c = '_';
    }
  }
  return name.empty() || name[0] == '.' ? "host" + name : name;
}

}  // namespace UserFolder
}  // namespace LibQELData
