/*
 * Runs programs as another user. AsOtherUser builds a setpriv command line that switches to the
 * given uid and gid, clears supplementary groups and sets the staged library path. It replaces the
 * program with a copy any user can reach when the program lies in the build or source tree. Each
 * path is copied once into a numbered subfolder of a world-readable temporary folder, which a
 * function-local static removes when the process ends.
 */
#include "other_user.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "qel_test_util.h"

namespace QelTest {

namespace {

bool Below(const std::string& path, const std::string& folder) {
  // Requires a "/" right after the folder, so "/a/bc" is not below "/a/b" and the folder itself
  // does not count.
  return path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// Holds this process's copies; removed when the test process ends.
class Copies {
 public:
  ~Copies() {
    if (!m_dir.empty()) {
      RemovePath(m_dir);
    }
  }
  std::string Of(const std::string& path) {
    // A path already copied returns its earlier copy.
    auto found = m_copies.find(path);
    if (found != m_copies.end()) {
      return found->second;
    }
    if (m_dir.empty()) {
      m_dir = MakeTempDir("reachable");
      if (chmod(m_dir.c_str(), 0755) != 0) {
        ADD_FAILURE() << "cannot open " << m_dir << " to all";
      }
    }
    // Under its own name: a program names its log and lock after itself.
    const std::string folder = m_dir + "/" + std::to_string(m_copies.size());
    MakeDirs(folder);
    // The copy keeps the file's last path component as its name.
    const std::string copy = folder + "/" + path.substr(path.rfind('/') + 1);
    // cp keeps the modes (a program stays runnable); a+rX lets every user read and enter.
    const CommandResult r = RunCommand({"cp", "-R", "--preserve=mode", "--", path, copy});
    // chmod runs only if cp succeeded, and the failure message carries only cp's stderr. The copy
    // path is still cached and returned after a failure.
    if (r.status != 0 || RunCommand({"chmod", "-R", "a+rX", "--", copy}).status != 0) {
      ADD_FAILURE() << "cannot copy " << path << " for another user: " << r.err;
    }
    return m_copies[path] = copy;
  }

 private:
  std::string m_dir;
  std::map<std::string, std::string> m_copies;
};

}  // namespace

std::string ReachableCopy(const std::string& path) {
  if (!Below(path, QEL_BUILD_DIR) && !Below(path, QEL_SOURCE_DIR)) {
    return path;
  }
  static Copies copies;
  return copies.Of(path);
}

std::vector<std::string> AsOtherUser(const std::string& uid, const std::vector<std::string>& env,
                                     const std::vector<std::string>& argv) {
  // The same number is used as both the user id and the group id. Entries in env are NAME=VALUE
  // strings that go to env ahead of the program; an empty argv returns only this prefix.
  std::vector<std::string> full = {"setpriv", "--reuid=" + uid, "--regid=" + uid,
                                   "--clear-groups", "env",
                                   std::string("LD_LIBRARY_PATH=") + QEL_STAGED_LIB_DIR};
  full.insert(full.end(), env.begin(), env.end());
  if (!argv.empty()) {
    full.push_back(ReachableCopy(argv[0]));
    full.insert(full.end(), argv.begin() + 1, argv.end());
  }
  return full;
}

std::map<std::string, std::string> NssWrapperEnv(const std::string& folder) {
  // The flag is appended with a ':' separator, so an empty or unset ASAN_OPTIONS becomes
  // ":verify_asan_link_order=0". This stops the sanitizer from rejecting a preloaded library
  // placed ahead of its runtime.
  const char* asan = getenv("ASAN_OPTIONS");
  // Without deep binding, which the sanitizer's runtime cannot run.
  return {{"LD_PRELOAD", "libnss_wrapper.so"},
          {"NSS_WRAPPER_DISABLE_DEEPBIND", "1"},
          {"NSS_WRAPPER_PASSWD", folder + "/passwd"},
          {"NSS_WRAPPER_GROUP", folder + "/group"},
          {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
}

}  // namespace QelTest
