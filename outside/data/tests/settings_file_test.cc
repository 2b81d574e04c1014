// Reading a settings file is bounded: a file up to the limit is read whole, a larger one is
// refused, also one that says it is smaller than it is (it grew after it was measured).
#include <gtest/gtest.h>

#include "LibQELDataCommon.h"
#include "SettingsFile.h"
#include "qel_test_util.h"

using namespace LibQELData;

namespace {

constexpr std::size_t kLimit = 4096;

TEST(SettingsFileRead, ReadsUpToTheLimitWholeAndRefusesMore) {
  const std::string dir = QelTest::MakeTempDir("data-read");
  const std::string path = dir + "/file.xml";
  struct Case {
    std::size_t bytes;
    int expected;
  } cases[] = {{0, LIBQELDATA_SUCCESS},
               {1, LIBQELDATA_SUCCESS},
               {kLimit - 1, LIBQELDATA_SUCCESS},
               {kLimit, LIBQELDATA_SUCCESS},
               {kLimit + 1, LIBQELDATA_INVALID_ARGS},
               {3 * kLimit, LIBQELDATA_INVALID_ARGS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
    std::string written;
    for (std::size_t i = 0; i < c.bytes; ++i) {
      written += static_cast<char>('a' + i % 26);
    }
    QelTest::WriteFile(path, written);
    std::string content = "left from before", error;
    EXPECT_EQ(c.expected, SettingsFile::Read(path, kLimit, content, error)) << error;
    EXPECT_EQ(c.expected == LIBQELDATA_SUCCESS ? written : "", content);
    EXPECT_EQ(c.expected == LIBQELDATA_SUCCESS, error.empty()) << error;
  }
  QelTest::RemovePath(dir);
}

// A file of the kernel's says it is empty and is not: what it holds is read (past the size it
// gave), and it is still refused once it holds more than the limit.
TEST(SettingsFileRead, AFileLargerThanItsStatedSizeIsReadWholeOrRefused) {
  std::string content, error;
  ASSERT_EQ(LIBQELDATA_SUCCESS, SettingsFile::Read("/proc/self/status", kLimit, content, error))
      << error;
  EXPECT_NE(std::string::npos, content.find("Name:"));
  EXPECT_EQ('\n', content.back());
  EXPECT_EQ(LIBQELDATA_INVALID_ARGS, SettingsFile::Read("/proc/self/status", 16, content, error));
  EXPECT_EQ("", content);
}

}  // namespace
