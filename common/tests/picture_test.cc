// Pictures from settings a student can change: a FIFO, a device, a huge or a false picture gives
// no picture and a level-2 line, without blocking; a real one is decoded at the size shown, and
// one content is decoded once whatever its paths.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LibQELData.h"
#include "QELPicture.h"
#include "log_watch.h"
#include "png_writer.h"
#include "qel_test_util.h"

namespace {

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = QelTest::MakeTempDir("picture"); }
  void TearDown() override { QelTest::RemovePath(m_dir); }
  std::string m_dir;
};

TEST_F(PictureTest, HostileFilesGiveNoPictureAndALevelTwoLine) {
  const std::string fifo = m_dir + "/fifo.png";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  const std::string huge = m_dir + "/huge.png";
  ASSERT_TRUE(QelTest::WritePlainPng(huge, 12000, 12000, true));
  const std::string heavy = m_dir + "/heavy.png";
  QelTest::WriteFile(heavy, std::string(QELPicture::kIconLimits.maxBytes + 1, 'x'));
  const std::string words = m_dir + "/words.png";
  QelTest::WriteFile(words, "not a picture at all");
  const std::string empty = m_dir + "/empty.png";
  QelTest::WriteFile(empty, "");
  const std::string linkToFifo = m_dir + "/link.png";
  ASSERT_EQ(0, symlink(fifo.c_str(), linkToFifo.c_str()));
  struct Case {
    std::string path;
    const char* why;  // what the log line says
  } cases[] = {
      {fifo, "not a regular file"},
      {linkToFifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {"/dev/tty", "not a regular file"},
      {m_dir, "not a regular file"},
      {huge, "picture of 12000x12000 pixels is larger than allowed"},
      {heavy, "larger than 1048576 bytes"},
      {words, "not a picture"},
      {empty, "not a picture"},
      {m_dir + "/missing.png", "cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    QelTest::LogWatch log;
    QELPicture::Cache cache;
    EXPECT_EQ(nullptr, cache.Get(c.path, 48, 48, QELPicture::kIconLimits));
    EXPECT_TRUE(log.HasLine("Picture " + c.path + " not shown: " + c.why, 2)) << log.Written();
  }
}

TEST_F(PictureTest, AHugePictureIsRefusedAsABackgroundToo) {
  const std::string huge = m_dir + "/huge.png";
  ASSERT_TRUE(QelTest::WritePlainPng(huge, 12000, 12000, false));
  QELPicture::Cache cache;
  EXPECT_EQ(nullptr, cache.Get(huge, 2560, 2048, QELPicture::kBackgroundLimits));
}

// Inputs: the stored size and the size shown. Outputs: the decoded size.
TEST_F(PictureTest, PicturesAreDecodedAtTheSizeShown) {
  struct Case {
    int width, height;
    QELPicture::Limits limits;
    int boxWidth, boxHeight;
    int decodedWidth, decodedHeight;
  } cases[] = {
      {1000, 500, QELPicture::kIconLimits, 48, 48, 48, 24},
      {16, 16, QELPicture::kIconLimits, 48, 48, 48, 48},  // icons are enlarged
      {16, 16, QELPicture::kBackgroundLimits, 2560, 2048, 16, 16},  // backgrounds are not
      {4000, 3000, QELPicture::kBackgroundLimits, 2560, 2048, 2560, 1920},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                 std::to_string(c.boxWidth) + "x" + std::to_string(c.boxHeight));
    const std::string path = m_dir + "/p" + std::to_string(c.width) + ".png";
    ASSERT_TRUE(QelTest::WritePlainPng(path, c.width, c.height, true));
    QELPicture::Cache cache;
    GdkPixbuf* pixbuf = cache.Get(path, c.boxWidth, c.boxHeight, c.limits);
    ASSERT_NE(nullptr, pixbuf);
    EXPECT_EQ(c.decodedWidth, gdk_pixbuf_get_width(pixbuf));
    EXPECT_EQ(c.decodedHeight, gdk_pixbuf_get_height(pixbuf));
  }
}

TEST_F(PictureTest, OneContentUnderManyPathsIsDecodedOnce) {
  const std::string first = m_dir + "/a.png";
  ASSERT_TRUE(QelTest::WritePlainPng(first, 300, 300, true));
  const std::string copy = m_dir + "/b.png";
  QelTest::WriteFile(copy, QelTest::ReadFile(first));
  const std::string link = m_dir + "/c.png";
  ASSERT_EQ(0, symlink(first.c_str(), link.c_str()));
  const std::string other = m_dir + "/d.png";
  ASSERT_TRUE(QelTest::WritePlainPng(other, 300, 300, false));
  QELPicture::Cache cache;
  GdkPixbuf* decoded = cache.Get(first, 48, 48, QELPicture::kIconLimits);
  ASSERT_NE(nullptr, decoded);
  EXPECT_EQ(decoded, cache.Get(copy, 48, 48, QELPicture::kIconLimits));
  EXPECT_EQ(decoded, cache.Get(link, 48, 48, QELPicture::kIconLimits));
  EXPECT_NE(decoded, cache.Get(other, 48, 48, QELPicture::kIconLimits));
  EXPECT_NE(decoded, cache.Get(first, 32, 32, QELPicture::kIconLimits));
}

// Rounds: every path is read again, so a file changed in place shows its new picture; an
// unchanged content is the same picture, not decoded again; a path still refused is not logged
// again; a picture no path of a round led to is released at its end.
TEST_F(PictureTest, EachRoundReadsThePathsAgainAndKeepsWhatItStillShows) {
  const std::string changing = m_dir + "/changing.png";
  ASSERT_TRUE(QelTest::WritePlainPng(changing, 64, 64, true));
  const std::string steady = m_dir + "/steady.png";
  ASSERT_TRUE(QelTest::WritePlainPng(steady, 32, 32, false));
  const std::string missing = m_dir + "/missing.png";
  QELPicture::Cache cache;
  QelTest::LogWatch firstLog;
  GdkPixbuf* before = cache.Get(changing, 48, 48, QELPicture::kIconLimits);
  GdkPixbuf* steadyBefore = cache.Get(steady, 48, 48, QELPicture::kIconLimits);
  EXPECT_EQ(nullptr, cache.Get(missing, 48, 48, QELPicture::kIconLimits));
  EXPECT_TRUE(firstLog.HasLine("Picture " + missing + " not shown", 2));
  ASSERT_NE(nullptr, before);
  bool released = false;
  g_object_weak_ref(
      G_OBJECT(before), [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; },
      &released);
  cache.EndRound();
  EXPECT_FALSE(released);

  QelTest::WriteFile(changing, QelTest::ReadFile(steady));
  QelTest::LogWatch secondLog;
  cache.BeginRound();
  GdkPixbuf* after = cache.Get(changing, 48, 48, QELPicture::kIconLimits);
  EXPECT_EQ(steadyBefore, cache.Get(steady, 48, 48, QELPicture::kIconLimits));
  EXPECT_EQ(nullptr, cache.Get(missing, 48, 48, QELPicture::kIconLimits));
  EXPECT_FALSE(secondLog.HasLine("Picture " + missing + " not shown", 2)) << secondLog.Written();
  // The new content is the steady file's: the same picture.
  EXPECT_EQ(steadyBefore, after);
  EXPECT_FALSE(released);
  cache.EndRound();
  EXPECT_TRUE(released) << "the old content is released";

  // A path that comes back after a round without it is logged again.
  cache.BeginRound();
  cache.EndRound();
  cache.BeginRound();
  QelTest::LogWatch thirdLog;
  EXPECT_EQ(nullptr, cache.Get(missing, 48, 48, QELPicture::kIconLimits));
  EXPECT_TRUE(thirdLog.HasLine("Picture " + missing + " not shown", 2));
}

// A file rewritten in place with its size and modification time kept (a copy tool that keeps
// times, or a student who sets them back) is read again: its change time gives it away.
TEST_F(PictureTest, AFileRewrittenWithItsSizeAndTimeKeptShowsItsNewPicture) {
  // Pictures of one byte count: a 4x4 PPM, all of one grey.
  auto grey = [](unsigned char value) {
    return std::string("P6\n4 4\n255\n") + std::string(4 * 4 * 3, static_cast<char>(value));
  };
  const std::string path = m_dir + "/icon.ppm";
  QelTest::WriteFile(path, grey(0xff));
  struct stat written {};
  ASSERT_EQ(0, stat(path.c_str(), &written));
  // Past the time within which a change could hide in the file system's time resolution.
  g_usleep(2500 * 1000);
  auto firstByte = [](GdkPixbuf* pixbuf) {
    return pixbuf ? static_cast<int>(gdk_pixbuf_get_pixels(pixbuf)[0]) : -1;
  };
  QELPicture::Cache cache;
  EXPECT_EQ(0xff, firstByte(cache.Get(path, 48, 48, QELPicture::kIconLimits)));
  cache.EndRound();
  cache.BeginRound();
  EXPECT_EQ(0xff, firstByte(cache.Get(path, 48, 48, QELPicture::kIconLimits)));
  cache.EndRound();

  QelTest::RewriteInPlace(path, grey(0x00));
  struct stat rewritten {};
  ASSERT_EQ(0, stat(path.c_str(), &rewritten));
  ASSERT_EQ(written.st_ino, rewritten.st_ino);
  ASSERT_EQ(written.st_size, rewritten.st_size);
  ASSERT_EQ(written.st_mtim.tv_nsec, rewritten.st_mtim.tv_nsec);
  cache.BeginRound();
  EXPECT_EQ(0x00, firstByte(cache.Get(path, 48, 48, QELPicture::kIconLimits)));
  cache.EndRound();
}

}  // namespace
