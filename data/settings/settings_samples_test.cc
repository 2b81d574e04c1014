// The default settings files load through the data library and fit together: the tools are in
// the shell's data at their installed places, every favorite is an enabled application, and the
// student information starts empty so that the shell asks for it.
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "LibQELData.h"
#include "LibQELDataCommon.h"

using namespace LibQELData;

namespace {

std::string Sample(const std::string& name) { return std::string(SETTINGS_DIR) + name; }

TEST(SettingsSamples, EveryFileLoads) {
  CLumadeckData shell;
  CFavoriteData favorites;
  CQELThemeData theme;
  CLockScheduleData schedule;
  CQELSystemSettingData system;
  CStudentInfoData student;
  EXPECT_EQ(0, shell.LoadFromFile(Sample(LUMADECK)));
  EXPECT_EQ(0, favorites.LoadFromFile(Sample(FAVORITE)));
  EXPECT_EQ(0, theme.LoadFromFile(Sample(QEL_THEME)));
  EXPECT_EQ(0, schedule.LoadFromFile(Sample(LOCK_SCHEDULE)));
  EXPECT_EQ(0, system.LoadFromFile(Sample(QEL_SYSTEM_SETTING)));
  EXPECT_EQ(0, student.LoadFromFile(Sample(STUDENT_INFO)));

  EXPECT_EQ("", student.GetStudentID());
  EXPECT_EQ("", student.GetStudentName());
  EXPECT_FALSE(schedule.Islocked());
  EXPECT_EQ(1, system.GetUSBStorageenabled());
  ASSERT_EQ(1u, theme.GetPThemeList()->size());
  EXPECT_EQ(1, theme.GetPThemeList()->front()->GetIsCurrentTheme());
}

// What the shell offers a student after scripts/deps: every application exists and runs, no
// terminal in a student's category, the suite's tools at their installed places, and every
// favorite an enabled application.
TEST(SettingsSamples, EveryApplicationIsAnInstalledProgram) {
  CLumadeckData shell;
  CFavoriteData favorites;
  ASSERT_EQ(0, shell.LoadFromFile(Sample(LUMADECK)));
  ASSERT_EQ(0, favorites.LoadFromFile(Sample(FAVORITE)));
  const std::size_t categories = shell.GetPCategoryInfoList()->size();
  EXPECT_GE(categories, 4u);
  EXPECT_LE(categories, 6u);

  const std::set<std::string> terminals = {"xterm", "uxterm", "x-terminal-emulator", "lxterminal",
                                           "xfce4-terminal", "gnome-terminal", "konsole",
                                           "rxvt", "urxvt", "sh", "bash"};
  std::set<std::string> enabled;
  for (CCategory* category : *shell.GetPCategoryInfoList()) {
    for (CApplicationInfo* app : *category->GetPApplicationInfoList()) {
      const std::string& path = app->GetPath();
      EXPECT_EQ(0, access(path.c_str(), X_OK)) << path;
      EXPECT_EQ(0u, terminals.count(path.substr(path.rfind('/') + 1))) << path;
      if (app->GetEnable() == 1) {
        enabled.insert(path);
      }
    }
  }
  EXPECT_EQ(1u, enabled.count(QEL_BIN_PATH + QEL_BIN_CALENDAR));
  EXPECT_GE(favorites.GetPApplicationInfoList()->size(), 2u);
  for (CApplicationInfo* favorite : *favorites.GetPApplicationInfoList()) {
    EXPECT_EQ(1u, enabled.count(favorite->GetPath())) << favorite->GetPath();
    EXPECT_EQ(0, favorite->GetEnable());
  }
}

}  // namespace
