// Every settings class keeps every field through a file and through a string, and a load
// replaces what the object held.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "qel_test_util.h"
#include "settings_samples.h"

using namespace LibQELData;

namespace {

// One row per settings class. filled builds an object with every field set, and empty builds a
// default object of the same class. Both return through CQELDataProvider, so each test saves and
// loads through that base alone.
struct RoundTripCase {
  const char* name;
  std::function<std::unique_ptr<CQELDataProvider>()> filled;
  std::function<std::unique_ptr<CQELDataProvider>()> empty;
};

// Names the case in test output instead of its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// INSTANTIATE_TEST_SUITE_P below runs all three TEST_P tests once for each row. Adding a settings
// class needs a row here and a branch in DataTest::Describe. Without that branch, every object of
// the class describes as the same fallback line, and the comparisons check no fields.
const RoundTripCase kCases[] = {
    {"StudentInfo", [] { return DataTest::SampleStudentInfo(); },
     [] { return std::make_unique<CStudentInfoData>(); }},
    {"LockSchedule", [] { return DataTest::SampleLockSchedule(); },
     [] { return std::make_unique<CLockScheduleData>(); }},
    {"Lumadeck", [] { return DataTest::SampleLumadeck(3, 4, "rt"); },
     [] { return std::make_unique<CLumadeckData>(); }},
    {"Favorite", [] { return DataTest::SampleFavorites(); },
     [] { return std::make_unique<CFavoriteData>(); }},
    {"QELTheme", [] { return DataTest::SampleTheme(); },
     [] { return std::make_unique<CQELThemeData>(); }},
    {"QELSystemSetting", [] { return DataTest::SampleSystemSetting(); },
     [] { return std::make_unique<CQELSystemSettingData>(); }},
};

// Each test gets its own temporary folder, and TearDown removes it even after a failed assertion.
class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  void SetUp() override { dir_ = QelTest::MakeTempDir("data-roundtrip"); }
  void TearDown() override { QelTest::RemovePath(dir_); }
  std::string dir_;
};

// Objects are compared by their Describe text, which lists every field through the getters.
TEST_P(RoundTrip, ThroughFileKeepsEveryFieldAndALoadReplaces) {
  auto original = GetParam().filled();
  const std::string path = dir_ + "/settings.xml";
  ASSERT_EQ(0, original->Save2File(path));

  auto loaded = GetParam().empty();
  ASSERT_EQ(0, loaded->LoadFromFile(path));
  EXPECT_EQ(DataTest::Describe(*original), DataTest::Describe(*loaded));
  // A second load of the same file must not add to the first.
  ASSERT_EQ(0, loaded->LoadFromFile(path));
  // If a load appended instead of replacing, the three Lumadeck categories would show as six here,
  // and the texts would differ.
  EXPECT_EQ(DataTest::Describe(*original), DataTest::Describe(*loaded));
}

// The XML is streamed with a failure so the output shows what Save2String actually wrote.
TEST_P(RoundTrip, ThroughStringKeepsEveryField) {
  auto original = GetParam().filled();
  std::string xml;
  ASSERT_EQ(0, original->Save2String(xml));
  auto loaded = GetParam().empty();
  ASSERT_EQ(0, loaded->LoadFromString(xml));
  EXPECT_EQ(DataTest::Describe(*original), DataTest::Describe(*loaded)) << xml;
}

// The file is loaded into a filled object, so every field and list the file lacks must be reset,
// not kept.
TEST_P(RoundTrip, EmptyObjectSavesAndLoadsAsEmpty) {
  auto empty = GetParam().empty();
  const std::string path = dir_ + "/empty.xml";
  ASSERT_EQ(0, empty->Save2File(path));
  auto loaded = GetParam().filled();
  ASSERT_EQ(0, loaded->LoadFromFile(path));
  EXPECT_EQ(DataTest::Describe(*empty), DataTest::Describe(*loaded));
}

// The case name becomes the test name, so each name in kCases may hold only letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Settings, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The strings are written by hand rather than by Save2String. The unknown Extra element must be
// ignored, and attributes the text leaves out must take defaults.
TEST(SettingsLayout, ReadsTheDocumentedLayoutWithDefaults) {
  CLumadeckData shell;
  ASSERT_EQ(0, shell.LoadFromString(
                   "<Lumadeck><Extra>ignored</Extra>"
                   "<Category Name=\"Tools\" CategoryIcon=\"/i/t.png\">"
                   "<Application Name=\"Term\" Path=\"/usr/bin/xterm\" CustomIcon=\"/i/x.png\" "
                   "Enable=\"0\"/><Application Name=\"Clock\" Path=\"/usr/bin/xclock\"/>"
                   "</Category></Lumadeck>"));
  // Clock has no CustomIcon or Enable attribute, so it reads as an empty icon and enable=1.
  EXPECT_EQ("category name=Tools icon=/i/t.png\n"
            "  app name=Term path=/usr/bin/xterm icon=/i/x.png enable=0\n"
            "  app name=Clock path=/usr/bin/xclock icon= enable=1\n",
            DataTest::Describe(shell));

  CLockScheduleData schedule;
  ASSERT_EQ(0, schedule.LoadFromString(
                   "<LockSchedule><AutoLock>1</AutoLock><LockStatus> 5 </LockStatus>"
                   "<AutomaticLockTimeList><Section DayOfWeek=\"6\" StartTime=\"8:05\" "
                   "EndTime=\"24:00\"/></AutomaticLockTimeList></LockSchedule>"));
  // "8:05" becomes minutes since midnight: 8*60+5 = 485, and "24:00" becomes 1440. " 5 " reads as
  // 5, and the absent ManualLock elements read as 0.
  EXPECT_EQ("auto=1 status=5 manual=0 option=0\n  section 6 485-1440\n",
            DataTest::Describe(schedule));

  CQELThemeData theme;
  ASSERT_EQ(0, theme.LoadFromString("<QELTheme><FontSize>0</FontSize><ThemeList>"
                                    "<Theme ThemeName=\"Blue\"/></ThemeList></QELTheme>"));
  // The missing font name is empty. Describe puts a space before the size, giving "font= 0", and
  // the theme without IsCurrentTheme reads as 0.
  EXPECT_EQ("image=\nfont= 0\n  theme Blue current=0\n", DataTest::Describe(theme));
}

// Enable="1" in the file still loads as 0. Save2String writes no Enable attribute even for entries
// set to 1, so a reload gives 0 for both.
TEST(SettingsLayout, FavoritesLoadDisabledAndNeverStoreTheFlag) {
  CFavoriteData favorites;
  ASSERT_EQ(0, favorites.LoadFromString(
                   "<Favorite><Application Name=\"Term\" Path=\"/usr/bin/xterm\" "
                   "CustomIcon=\"\" Enable=\"1\"/></Favorite>"));
  ASSERT_EQ(1u, favorites.GetPApplicationInfoList()->size());
  EXPECT_EQ(0, favorites.GetPApplicationInfoList()->front()->GetEnable());

  // The shell and the editor set the flag to 1 on entries they take or add.
  favorites.GetPApplicationInfoList()->front()->SetEnable(1);
  favorites.GetPApplicationInfoList()->push_back(DataTest::NewApplication("Clock", "/c", 1));
  std::string xml;
  ASSERT_EQ(0, favorites.Save2String(xml));
  EXPECT_EQ(std::string::npos, xml.find("Enable")) << xml;

  CFavoriteData reloaded;
  ASSERT_EQ(0, reloaded.LoadFromString(xml));
  ASSERT_EQ(2u, reloaded.GetPApplicationInfoList()->size());
  for (CApplicationInfo* info : *reloaded.GetPApplicationInfoList()) {
    EXPECT_EQ(0, info->GetEnable()) << info->GetName();
  }
}

// Loading must refill the same list objects in place. A pointer taken before the load still sees
// the loaded 3 themes and 2 categories.
TEST(SettingsLayout, ListAddressesSurviveLoads) {
  // Callers keep the list pointers they were given (the theme tool keeps the theme list).
  CQELThemeData theme;
  ThemeList* themes = theme.GetPThemeList();
  CLumadeckData shell;
  CategoryList* categories = shell.GetPCategoryInfoList();
  std::string themeXml;
  std::string shellXml;
  ASSERT_EQ(0, DataTest::SampleTheme()->Save2String(themeXml));
  ASSERT_EQ(0, DataTest::SampleLumadeck(2, 2, "x")->Save2String(shellXml));
  ASSERT_EQ(0, theme.LoadFromString(themeXml));
  ASSERT_EQ(0, shell.LoadFromString(shellXml));
  EXPECT_EQ(themes, theme.GetPThemeList());
  EXPECT_EQ(3u, themes->size());
  EXPECT_EQ(categories, shell.GetPCategoryInfoList());
  EXPECT_EQ(2u, categories->size());
}

}  // namespace
