// Programs start by path without a shell; the blocking start reports the exit status and the
// asynchronous one leaves no zombie behind, even without a main loop.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "QELDataTools.h"
#include "qel_test_util.h"

using namespace LibQELData;

namespace {

// Children of this process that are zombies, from /proc/<pid>/stat ("pid (comm) S ppid ...").
std::vector<int> ZombieChildren() {
  std::vector<int> zombies;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
      continue;
    }
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (state == 'Z' && ppid == getpid()) {
      zombies.push_back(std::atoi(entry->d_name));
    }
  }
  closedir(proc);
  return zombies;
}

TEST(ProgramStart, BlockedReturnsTheExitStatus) {
  EXPECT_EQ(0, CQELDataTools::StartupProgramBlocked("/bin/true"));
  EXPECT_EQ(1, CQELDataTools::StartupProgramBlocked("/bin/false"));
  EXPECT_EQ(-1, CQELDataTools::StartupProgramBlocked("/no/such/program"));
  EXPECT_EQ(-1, CQELDataTools::StartupProgramBlocked(""));
  // No shell: a command line is one (missing) program name, not a command.
  EXPECT_EQ(-1, CQELDataTools::StartupProgramBlocked("/bin/true --version"));
}

TEST(ProgramStart, AsynchronousRunsTheProgramAndLeavesNoZombie) {
  const std::string dir = QelTest::MakeTempDir("data-spawn");
  const std::string marker = dir + "/marker";
  setenv("QEL_TEST_MARKER", marker.c_str(), 1);
  ASSERT_EQ(0, CQELDataTools::StartupProgramAsynchronism(DATA_START_MARKER));
  unsetenv("QEL_TEST_MARKER");

  ASSERT_TRUE(QelTest::WaitUntil([&] { return QelTest::FileExists(marker); }));
  const int pid = std::atoi(QelTest::ReadFile(marker).c_str());
  ASSERT_GT(pid, 0);
  // Once the program has gone (or waits only for a parent that is not us), nothing of it may
  // remain as our zombie child.
  EXPECT_TRUE(QelTest::WaitUntil([&] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    return !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
  }));
  EXPECT_TRUE(ZombieChildren().empty());
  EXPECT_EQ(-1, CQELDataTools::StartupProgramAsynchronism("/no/such/program"));
  QelTest::RemovePath(dir);
}

}  // namespace
