// The favorites and the look, which the daemon stores for any user: a student (another uid on a
// bus of the test's own) stores them as root's files, within bounds of content, size and rate.
#include <sys/stat.h>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "ipc_test_support.h"

namespace StudentDaemonTest {
namespace {

namespace P = QELStudentProtocol;
using namespace LibQELData;

std::string FavoriteXml(const std::string& name) {
  CFavoriteData favorites;
  auto* app = new CApplicationInfo();
  app->SetName(name);
  app->SetPath("/usr/bin/" + name);
  app->SetCustomIcon("/etc/QEL/image/" + name + ".png");
  favorites.GetPApplicationInfoList()->push_back(app);
  std::string xml;
  EXPECT_EQ(0, favorites.Save2String(xml));
  return xml;
}

std::string ThemeXml(const std::string& font) {
  CQELThemeData theme;
  theme.SetImagePath("/etc/QEL/image/background.png");
  theme.SetFontName(font);
  theme.SetFontSize(11);
  std::string xml;
  EXPECT_EQ(0, theme.Save2String(xml));
  return xml;
}

class StudentSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strDir = QelTest::MakeTempDir("studentd-student-settings");
    ASSERT_EQ(0, chmod(m_strDir.c_str(), 0755));  // the student reaches the socket and files
    m_strConfigDir = m_strDir + "/etc/";
    QelTest::MakeDirs(m_strConfigDir);
    ASSERT_TRUE(m_Bus.Start(m_strDir));
    QelTest::StudentDaemonConfig config;
    config.configDir = m_strConfigDir;
    config.busAddress = m_Bus.address();
    ASSERT_TRUE(m_Daemon.Start(config));
  }

  void TearDown() override {
    m_Daemon.Stop();
    m_Bus.Stop();
    QelTest::RemovePath(m_strDir);
  }

  // "calls N METHOD FILE" of the test client, as the student or as root (whom no quota limits):
  // {first answer, answers that differ}.
  std::pair<int, int> StudentCalls(int count, const std::string& method, const std::string& text,
                                   bool asStudent = true) {
    const std::string file = m_strDir + "/sent" + std::to_string(m_iSent++) + ".xml";
    QelTest::WriteFile(file, text);
    chmod(file.c_str(), 0644);
    auto lines = RunTestClient(m_Bus.address(),
                               {"calls", std::to_string(count), method, file}, asStudent);
    int differing = -100, first = -100;
    if (lines.size() == 1) {
      std::sscanf(lines[0].c_str(), "calls %d %d", &differing, &first);
    }
    return {first, differing};
  }

  void ExpectRootsFile(const std::string& name, const std::string& content) {
    struct stat st;
    ASSERT_EQ(0, lstat((m_strConfigDir + name).c_str(), &st)) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(0u, st.st_uid) << name;
    EXPECT_EQ(0644u, st.st_mode & 07777) << name;
    EXPECT_EQ(content, QelTest::ReadFile(m_strConfigDir + name)) << name;
  }

  std::string m_strDir;
  std::string m_strConfigDir;
  PrivateBus m_Bus;
  QelTest::StudentDaemonProcess m_Daemon;
  int m_iSent = 0;
};

TEST_F(StudentSettingsTest, AStudentStoresFavoritesAndLookAsRootsFiles) {
  EXPECT_EQ(std::make_pair(0, 0), StudentCalls(1, "SaveFavorite", FavoriteXml("Notepad")));
  EXPECT_EQ(std::make_pair(0, 0), StudentCalls(1, "SaveTheme", ThemeXml("Serif")));
  ExpectRootsFile(FAVORITE, FavoriteXml("Notepad"));
  ExpectRootsFile(QEL_THEME, ThemeXml("Serif"));
}

// Checked alike for every caller; sent as root here, so that no quota gets in the way.
TEST_F(StudentSettingsTest, BadOrOversizedTextIsRefusedAndTheStoredFileStays) {
  ASSERT_EQ(0, StudentCalls(1, "SaveFavorite", FavoriteXml("Kept")).first);
  ASSERT_EQ(0, StudentCalls(1, "SaveTheme", ThemeXml("Kept")).first);
  struct Case {
    const char* method;
    std::string text;
  } cases[] = {
      {"SaveFavorite", "<Favorite><Application Name="},
      {"SaveFavorite", ThemeXml("Serif")},
      {"SaveFavorite", "<Favorite>" + std::string(P::MAX_FAVORITE_BYTES, ' ') + "</Favorite>"},
      {"SaveTheme", "<QELTheme><FontName>a\x01</FontName></QELTheme>"},
      {"SaveTheme", "<QELTheme><FontSize>100000</FontSize></QELTheme>"},
      {"SaveTheme", "<QELTheme><FontName>" + std::string(P::MAX_THEME_BYTES, 'x') +
                        "</FontName></QELTheme>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + ": " + c.text.substr(0, 60));
    EXPECT_EQ(P::RESULT_INVALID, StudentCalls(1, c.method, c.text, false).first);
  }
  ExpectRootsFile(FAVORITE, FavoriteXml("Kept"));
  ExpectRootsFile(QEL_THEME, ThemeXml("Kept"));
}

// A student who saves in a loop makes a few writes, then is refused until the quota refills.
TEST_F(StudentSettingsTest, SavesAreLimitedInRate) {
  const int calls = 40;
  auto answers = StudentCalls(calls, "SaveFavorite", FavoriteXml("Loop"));
  EXPECT_EQ(0, answers.first);
  EXPECT_GE(answers.second, calls - static_cast<int>(P::STUDENT_SAVE_BURST) - 5);
  ExpectRootsFile(FAVORITE, FavoriteXml("Loop"));
}

}  // namespace
}  // namespace StudentDaemonTest
