// A machine many students share: whatever one student plants in the shared /tmp (a folder, a
// FIFO, a link) or leaves running must neither stop the next student's program nor lose its log
// lines, and each student's single-instance locks still work within their own session. The
// tests run as root and start the helper as two unprivileged users, an attacker and a victim,
// whose homes come from nss_wrapper.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "LibQELDataCommon.h"
#include "other_user.h"
#include "qel_test_util.h"

namespace {

constexpr uid_t kAttacker = 60001;
constexpr uid_t kVictim = 60002;
const std::string kShared = LibQELData::RUNNING_APP_LOCK_PATH;          // the staged /tmp/
const std::string kLock = LibQELData::QEL_BIN_LUMADECK_LOCKFILE;         // the name programs use
const std::string kVictimShared = kShared + "QEL-" + std::to_string(kVictim);
const std::string kRunUser = std::string(QEL_ROOT) + "/run/user";
const std::string kVictimRuntime = kRunUser + "/" + std::to_string(kVictim);

std::string AsanOptions() {
  const char* options = getenv("ASAN_OPTIONS");
  return options != nullptr ? options : "";
}

// Something at path that belongs to the attacker, as if they had made it.
void OwnedByAttacker(const std::string& path) {
  ASSERT_EQ(0, lchown(path.c_str(), kAttacker, kAttacker));
}

// What the helper reported.
struct Report {
  bool held = false;
  std::string lockFile;
  std::string logFile;
};

class UserPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = QelTest::MakeTempDir("data-users");
    ASSERT_EQ(0, chmod(dir_.c_str(), 0755));
    CleanShared();
    MakeHome(kAttacker, "attacker");
    MakeHome(kVictim, "victim");
    WritePasswd(dir_ + "/home/victim");
    QelTest::WriteFile(dir_ + "/group", "attacker:x:60001:\nvictim:x:60002:\n");
  }

  void TearDown() override {
    children_.clear();  // kills the holders
    CleanShared();
    QelTest::RemovePath(dir_);
  }

  void CleanShared() {
    for (uid_t uid : {kAttacker, kVictim}) {
      QelTest::RemovePath(kShared + "QEL-" + std::to_string(uid));
      QelTest::RemovePath(kRunUser + "/" + std::to_string(uid));
    }
    QelTest::RemovePath(kLock);
  }

  void MakeHome(uid_t uid, const std::string& name) {
    const std::string home = dir_ + "/home/" + name;
    QelTest::MakeDirs(home);
    ASSERT_EQ(0, chown(home.c_str(), uid, uid));
    ASSERT_EQ(0, chmod(home.c_str(), 0700));
  }

  void WritePasswd(const std::string& victimHome) {
    QelTest::WriteFile(dir_ + "/passwd",
                       "attacker:x:60001:60001::" + dir_ + "/home/attacker:/bin/sh\n"
                       "victim:x:60002:60002::" + victimHome + ":/bin/sh\n");
  }

  void MakeVictimRuntime() {
    QelTest::MakeDirs(kVictimRuntime);
    ASSERT_EQ(0, chown(kVictimRuntime.c_str(), kVictim, kVictim));
    ASSERT_EQ(0, chmod(kVictimRuntime.c_str(), 0700));
  }

  // Starts the helper as uid; waits for its report. A holder keeps running until TearDown.
  Report Start(uid_t uid, const std::string& text) {
    const std::string u = std::to_string(uid);
    children_.push_back(std::make_unique<QelTest::ChildProcess>(QelTest::AsOtherUser(
        u,
        {"LD_PRELOAD=libnss_wrapper.so", "NSS_WRAPPER_PASSWD=" + dir_ + "/passwd",
         "NSS_WRAPPER_GROUP=" + dir_ + "/group",
         "ASAN_OPTIONS=" + AsanOptions() + ":verify_asan_link_order=0"},
        {DATA_USER_PATHS, kLock, text, readyDir(uid) + "/ready"})));
    QelTest::ChildProcess& child = *children_.back();
    Report report;
    const std::string file = readyDir(uid) + "/ready";
    // A helper that could not start fails here at once, not at the wait's end.
    EXPECT_TRUE(QelTest::WaitUntil([&] { return QelTest::FileExists(file) || !child.Running(); }))
        << text;
    EXPECT_TRUE(QelTest::FileExists(file)) << text << ": the helper ended, status "
                                           << child.status();
    std::istringstream in(QelTest::ReadFile(file));
    int held = 0;
    in >> held >> report.lockFile >> report.logFile;
    report.held = held == 1;
    QelTest::RemovePath(file);
    return report;
  }

  // A folder the user may write, for the helper's report.
  std::string readyDir(uid_t uid) {
    const std::string d = dir_ + "/ready-" + std::to_string(uid);
    if (!QelTest::FileExists(d)) {
      QelTest::MakeDirs(d);
      EXPECT_EQ(0, chown(d.c_str(), uid, uid));
    }
    return d;
  }

  std::string dir_;
  std::vector<std::unique_ptr<QelTest::ChildProcess>> children_;
};

enum class Where { Runtime, Shared, State, Nowhere };

struct Case {
  const char* name;
  void (*plant)(const std::string& testDir);  // what the attacker leaves behind, or null
  bool runtime;                               // the login manager made the victim's runtime folder
  bool victimHome;                            // the victim has a home of their own
  Where lock;
  Where log;
  bool refusalLogged;  // a level-2 line names the planted path
};

void PlantFolderWithMode(mode_t mode) {
  QelTest::MakeDirs(kVictimShared);
  ASSERT_EQ(0, chmod(kVictimShared.c_str(), mode));
  OwnedByAttacker(kVictimShared);
}
void PlantFolder(const std::string&) { PlantFolderWithMode(0755); }
void PlantOpenFolder(const std::string&) { PlantFolderWithMode(0777); }
void PlantFifo(const std::string&) {
  ASSERT_EQ(0, mkfifo(kVictimShared.c_str(), 0666));
  OwnedByAttacker(kVictimShared);
}
void PlantLink(const std::string& testDir) {
  const std::string target = testDir + "/home/attacker/catch";
  QelTest::MakeDirs(target);
  OwnedByAttacker(target);
  ASSERT_EQ(0, symlink(target.c_str(), kVictimShared.c_str()));
  OwnedByAttacker(kVictimShared);
}
void PlantOldLockPath(const std::string&) {
  QelTest::MakeDirs(kLock);
  OwnedByAttacker(kLock);
}

const Case kCases[] = {
    {"nothing planted", nullptr, false, true, Where::Shared, Where::State, false},
    {"folder planted, runtime folder", PlantFolder, true, true, Where::Runtime, Where::State, false},
    {"folder planted", PlantFolder, false, true, Where::State, Where::State, true},
    {"folder open to all planted", PlantOpenFolder, false, true, Where::State, Where::State, true},
    {"FIFO planted", PlantFifo, false, true, Where::State, Where::State, true},
    {"link planted", PlantLink, false, true, Where::State, Where::State, true},
    {"folder at the old lock path", PlantOldLockPath, false, true, Where::Shared, Where::State,
     false},
    {"no home, runtime folder", PlantFolder, true, false, Where::Runtime, Where::Runtime, false},
    {"no home, nothing planted", nullptr, false, false, Where::Shared, Where::Shared, false},
    {"no home, folder planted", PlantFolder, false, false, Where::Nowhere, Where::Nowhere, true},
};

TEST_F(UserPaths, PlantedPathsNeitherStopNorSilenceAnotherUser) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    children_.clear();
    CleanShared();
    QelTest::RemovePath(dir_ + "/home/victim/.local");
    WritePasswd(c.victimHome ? dir_ + "/home/victim" : dir_ + "/nonexistent");

    // The attacker's own program holds its own lock, as one left running after logout would.
    const Report attacker = Start(kAttacker, "attacker");
    ASSERT_TRUE(attacker.held);
    if (c.plant != nullptr) {
      c.plant(dir_);
    }
    if (c.runtime) {
      MakeVictimRuntime();
    }

    const std::string text = std::string("victim line: ") + c.name;
    const Report first = Start(kVictim, text);
    EXPECT_TRUE(first.held) << "the victim's program must start";
    const std::string state = dir_ + "/home/victim/.local/state/QEL/";
    auto folderOf = [&](Where where) {
      switch (where) {
        case Where::Runtime: return kVictimRuntime + "/QEL/";
        case Where::Shared: return kVictimShared + "/";
        case Where::State: return state;
        case Where::Nowhere: return std::string();
      }
      return std::string();
    };
    const std::string lockFolder = c.lock == Where::State ? state + "locks." : folderOf(c.lock);
    EXPECT_EQ(0u, first.lockFile.rfind(lockFolder, 0)) << first.lockFile;
    if (c.lock != Where::Nowhere) {
      EXPECT_EQ("Lumadeck.lock", first.lockFile.substr(first.lockFile.rfind('/') + 1));
    }

    const std::string log = folderOf(c.log) + "data_user_paths.60002.log";
    if (c.log != Where::Nowhere) {
      EXPECT_EQ(log, first.logFile);
      const std::string written = QelTest::ReadFile(log);
      EXPECT_NE(std::string::npos, written.find(text)) << written;
      const bool refusal = written.find("level=2 [LibQELData]") != std::string::npos &&
                           written.find(kVictimShared) != std::string::npos;
      EXPECT_EQ(c.refusalLogged, refusal) << written;
    }

    // Within the victim's session the lock still keeps the program to one instance, unless no
    // safe place for it exists at all.
    const Report second = Start(kVictim, "second");
    EXPECT_EQ(c.lock == Where::Nowhere, second.held);

    // What the attacker planted is untouched and holds nothing of the victim's.
    EXPECT_FALSE(QelTest::FileExists(dir_ + "/home/attacker/catch/Lumadeck.lock"));
  }
}

}  // namespace
