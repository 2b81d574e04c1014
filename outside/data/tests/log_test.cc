// The log: one whole line per call with level and tag, from any number of threads, bounded in
// size, and never written through a symlink planted at its path.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "QELLog.h"
#include "qel_test_util.h"

using namespace LibQELData;

namespace {

std::vector<std::string> LinesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(QelTest::ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The newest compressed generation, unpacked.
std::string Unpacked(const std::string& gz) {
  if (!QelTest::FileExists(gz)) {
    return "";
  }
  QelTest::CommandResult r = QelTest::RunCommand({"gzip", "-dc", gz});
  EXPECT_EQ(0, r.status) << r.err;
  return r.out;
}

std::vector<std::string> AllLogLines() {
  const std::string path = CQELLog::GetLogFilePath();
  std::vector<std::string> lines;
  std::istringstream old(Unpacked(path + ".1.gz"));
  for (std::string line; std::getline(old, line);) {
    lines.push_back(line);
  }
  for (const std::string& line : LinesOf(path)) {
    lines.push_back(line);
  }
  return lines;
}

// A line as the log writes it: "YYYY-MM-DD HH:MM:SS.mmm pid=P tid=T level=L [tag] text".
struct ParsedLine {
  int pid = 0;
  int level = -1;
  std::string tagAndText;
};

bool Parse(const std::string& line, ParsedLine& parsed) {
  int date[7];
  int tid = 0;
  int consumed = -1;
  if (std::sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d pid=%d tid=%d level=%d %n", &date[0],
                  &date[1], &date[2], &date[3], &date[4], &date[5], &date[6], &parsed.pid, &tid,
                  &parsed.level, &consumed) != 10 ||
      consumed < 0 || line[consumed - 1] != ' ' || tid <= 0) {
    return false;
  }
  parsed.tagAndText = line.substr(consumed);
  return true;
}

std::string Unique(const std::string& what) {
  return what + "-" + std::to_string(getpid()) + "-" + std::to_string(g_get_monotonic_time());
}

TEST(Log, FileIsNamedAfterProgramAndUser) {
  const std::string expected = std::string(QEL_ROOT) + "/var/log/QEL/data_tests." +
                               std::to_string(geteuid()) + ".log";
  EXPECT_EQ(expected, CQELLog::GetLogFilePath());
}

// Root's folder stays root's alone, so no student can take the name of root's log file first.
// Everyone else's log is in a folder of their own (user_paths_test.cc).
TEST(Log, RootsFolderIsWritableByRootOnly) {
  struct stat folder;
  ASSERT_EQ(stat((std::string(QEL_ROOT) + "/var/log/QEL").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_uid, 0u);
  EXPECT_EQ(folder.st_mode & 0022, 0u);
}

TEST(Log, WritesOneLineWithLevelTagAndEscapedNewlines) {
  const std::string text = Unique("first");
  CQELLog::WriteLine(text + "\nsecond", QEL_LOG_FAILURE, "DataTag", false);
  int matches = 0;
  for (const std::string& line : AllLogLines()) {
    if (line.find(text) == std::string::npos) {
      continue;
    }
    ParsedLine parsed;
    ASSERT_TRUE(Parse(line, parsed)) << line;
    EXPECT_EQ(getpid(), parsed.pid);
    EXPECT_EQ(2, parsed.level);
    EXPECT_EQ("[DataTag] " + text + "\\nsecond", parsed.tagAndText);
    ++matches;
  }
  EXPECT_EQ(1, matches);
}

TEST(Log, ConcurrentWritersKeepEveryLineWhole) {
  const std::string run = Unique("run");
  const int kThreads = 8;
  const int kLines = 300;
  const std::string padding(120, 'p');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        CQELLog::WriteLine(run + " " + std::to_string(t) + "." + std::to_string(i) + " " +
                               padding + " end",
                           QEL_LOG_INFO, "Threads", false);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }

  const std::string head = "[Threads] " + run + " ";
  const std::string tail = " " + padding + " end";
  std::set<std::string> seen;
  for (const std::string& line : AllLogLines()) {
    if (line.find(run) == std::string::npos) {
      continue;
    }
    ParsedLine parsed;
    ASSERT_TRUE(Parse(line, parsed)) << line;
    EXPECT_EQ(1, parsed.level);
    const std::string& rest = parsed.tagAndText;
    ASSERT_TRUE(rest.size() > head.size() + tail.size() && rest.compare(0, head.size(), head) == 0 &&
                rest.compare(rest.size() - tail.size(), tail.size(), tail) == 0)
        << line;
    const std::string id = rest.substr(head.size(), rest.size() - head.size() - tail.size());
    EXPECT_TRUE(seen.insert(id).second) << "twice: " << line;
  }
  EXPECT_EQ(static_cast<std::size_t>(kThreads * kLines), seen.size());
}

std::string RandomText(std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  char word[16];
  while (text.size() < bytes) {
    std::snprintf(word, sizeof word, "%08x", g_random_int());
    text += word;
  }
  return text;
}

off_t SizeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// A full file goes, compressed, into the first old generation, and the older ones move up.
// Whatever is written (random text compresses badly), the log stays bounded: 4 MiB of current
// file, 8 MiB of old generations.
TEST(Log, RotatesIntoCompressedGenerationsWithinTheBound) {
  const std::string path = CQELLog::GetLogFilePath();
  // From an empty log: the sizes below are of this test's lines alone, whatever ran before.
  QelTest::RemovePath(path);
  for (int n = 1; n <= 30; ++n) {
    QelTest::RemovePath(path + "." + std::to_string(n) + ".gz");
  }
  const std::string first = Unique("first");
  CQELLog::WriteLine(first, QEL_LOG_INFO, "Fill", false);
  const std::string repeated(1000, 'f');
  for (int i = 0; i < 4300; ++i) {
    CQELLog::WriteLine(repeated, QEL_LOG_INFO, "Fill", false);
  }
  const std::string last = Unique("last");
  CQELLog::WriteLine(last, QEL_LOG_INFO, "Fill", false);

  EXPECT_LT(SizeOf(path), 4 * 1024 * 1024 + 2048);
  EXPECT_NE(std::string::npos, QelTest::ReadFile(path).find(last));
  const std::string older = Unpacked(path + ".1.gz");
  EXPECT_NE(std::string::npos, older.find(first));
  EXPECT_LT(SizeOf(path + ".1.gz") * 20, 4 * 1024 * 1024) << "repetitive lines compress well";

  for (int i = 0; i < 2600; ++i) {
    CQELLog::WriteLine(RandomText(8000), QEL_LOG_INFO, "Fill", false);
  }
  off_t old = 0;
  for (int n = 1; n <= 30; ++n) {
    old += SizeOf(path + "." + std::to_string(n) + ".gz");
  }
  EXPECT_GT(old, 4 * 1024 * 1024);
  EXPECT_LE(old, 8 * 1024 * 1024) << "old generations beyond the bound";
  EXPECT_LT(SizeOf(path), 4 * 1024 * 1024 + 16 * 1024);
  EXPECT_FALSE(QelTest::FileExists(path + ".21.gz"));
}

TEST(Log, HugeTextIsCutToOneBoundedLine) {
  const std::string id = Unique("huge");
  CQELLog::WriteLine(id + std::string(4 * 1024 * 1024, 'h'), QEL_LOG_INFO, "Huge", false);
  std::string found;
  for (const std::string& line : AllLogLines()) {
    if (line.find(id) != std::string::npos) {
      found = line;
    }
  }
  ASSERT_FALSE(found.empty());
  EXPECT_LT(found.size(), 16u * 1024);
  EXPECT_EQ("[...]", found.substr(found.size() - 5));
}

TEST(Log, PlantedSymlinkIsNotFollowed) {
  const std::string path = CQELLog::GetLogFilePath();
  CQELLog::WriteLine("before the link", QEL_LOG_INFO, "Link", false);  // the file is open now
  const std::string dir = QelTest::MakeTempDir("data-log");
  const std::string target = dir + "/target";
  QelTest::WriteFile(target, "untouched");
  QelTest::RemovePath(path);
  ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));

  CQELLog::WriteLine(Unique("through the link?"), QEL_LOG_INFO, "Link", false);
  EXPECT_EQ("untouched", QelTest::ReadFile(target));
  struct stat st;
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // Once the link is gone the log carries on in a file of its own.
  QelTest::RemovePath(path);
  const std::string after = Unique("after");
  CQELLog::WriteLine(after, QEL_LOG_INFO, "Link", false);
  EXPECT_NE(std::string::npos, QelTest::ReadFile(path).find(after));
  EXPECT_EQ("untouched", QelTest::ReadFile(target));
  QelTest::RemovePath(dir);
}

}  // namespace
