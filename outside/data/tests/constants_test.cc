/*
 * Checks every shared name and path of LibQELData against its expected text, with folders built on
 * QEL_ROOT so that both a staged build and a real installation pass. Rows hold references to the
 * constants, so each comparison reads the object itself. Further tests show how the pieces join
 * into full paths and that two folders with equal values are still separate objects. Through the
 * two functions defined in the other test unit, they also show that each translation unit gets its
 * own copy of each constant, with the same value.
 */
#include <gtest/gtest.h>

#include "LibQELDataCommon.h"

const std::string* OtherUnitConfigFileDir();
const std::string* OtherUnitDefaultIcon();

namespace {

using namespace LibQELData;

const std::string R = QEL_ROOT;  // the staged root of this build; empty for a real installation

// A reference, so the row reads the constant itself rather than a copy made when the array is
// built.
struct Row {
  const std::string& constant;
  std::string value;
};

TEST(SharedNames, EveryConstantHasItsValue) {
  const Row rows[] = {
      {CONFIG_FILE_DIR, R + "/etc/QEL/"},
      {CLASS_GROUP, "ClassGroup.xml"},
      {DEFAULT_CONFIG, "DefaultConfig.xml"},
      {FAVORITE, "Favorite.xml"},
      {LOCK_SCHEDULE, "LockSchedule.xml"},
      {SEARCH_RESULT, "SearchResult.xml"},
      {QEL_SYSTEM_SETTING, "QELSystemSetting.xml"},
      {QEL_THEME, "QELTheme.xml"},
      {STUDENT_INFO, "StudentInfo.xml"},
      {LUMADECK, "Lumadeck.xml"},
      {TEACHER_INFO, "TeacherInfo.xml"},
      {QEL_LOCK_STATUS_FLAG_FILE, "QEL.lock"},
      {QEL_BIN_PATH, R + "/usr/bin/QEL/"},
      {QEL_BIN_LUMADECK, "Lumadeck"},
      {QEL_BIN_TUTORSEEK, "Tutorseek"},
      {QEL_BIN_STUDENT_INFO, "Pupilcard"},
      {QEL_BIN_FAVORITE_EDITOR, "Pinwell"},
      {QEL_BIN_THEME_SETTING, "Looksmith"},
      {QEL_BIN_CALENDAR, "Datewell"},
      {QEL_BIN_ADMIN_SETTING, "Wardkeep"},
      {QEL_BIN_LOCKVEIL, "Lockveil"},
      {QEL_LIB_DATA, "libQELData"},
      {QEL_LIB_GUI, "libQELGUI"},
      {LOCALEDIR, R + "/usr/share/locale/"},
      {QEL_RESOURCE_PATH, R + "/etc/QEL/res/"},
      {QEL_RESOURCE_IMAGE_PATH, R + "/etc/QEL/image/"},
      {QEL_RESOURCE_THEME_PATH, R + "/etc/QEL/theme/"},
      {QEL_RESOURCE_THEME_BACKGROUND_PATH, "/Others/"},
      {QEL_RESOURCE_FILE, "/gtkrc"},
      {QEL_HELP_PATH, R + "/etc/QEL/help/"},
      {QEL_IMAGE_APP_DEFAULT_ICON, R + "/etc/QEL/image/gui_default_app.png"},
      {QEL_WARDKIT_ICON, R + "/etc/QEL/image/wardkit_main.png"},
      {RUNNING_APP_LOCK_PATH, R + "/tmp/"},
      {QEL_BIN_LUMADECK_LOCKFILE, R + "/tmp/Lumadeck.lock"},
      {QEL_BIN_TUTORSEEK_LOCKFILE, R + "/tmp/Tutorseek.lock"},
      {QEL_BIN_STUDENT_INFO_LOCKFILE, R + "/tmp/Pupilcard.lock"},
      {QEL_BIN_FAVORITE_EDITOR_LOCKFILE, R + "/tmp/Pinwell.lock"},
      {QEL_BIN_WARDKIT_LOCKFILE, R + "/tmp/Wardkit.lock"},
      {QEL_BIN_CALENDAR_LOCKFILE, R + "/tmp/Datewell.lock"},
      {QEL_BIN_LOCKVEIL_LOCKFILE, R + "/tmp/Lockveil.lock"},
      {QEL_BIN_LOOKSMITH_LOCKFILE, R + "/tmp/Looksmith.lock"},
      {IMAGE_PATH, R + "/etc/QEL/image/"},
      {LUMADECK_TRAYICON_LOCK, "lumadeck_trayicon_lock.png"},
      {LUMADECK_TRAYICON_UNLOCK, "lumadeck_trayicon_unlock.png"},
      {LUMADECK_DEFAULT_RIGHTSIDES_GROUND, "/Others/Lumadeck_Defaut_RightSidesGround.png"},
      {LUMADECK_TAB_FAVORITE, R + "/etc/QEL/image/lumadeck_tab_favorite.png"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.constant, row.value);
  }
  // The return codes: success is 0 and both failures are negative.
  EXPECT_EQ(LIBQELDATA_SUCCESS, 0);
  EXPECT_EQ(LIBQELDATA_FAILURE, -1);
  EXPECT_EQ(LIBQELDATA_INVALID_ARGS, -2);
}

// Folder constants end with a slash and file names start without one, so they join by plain
// concatenation. The theme file part begins with a slash, leaving room for the theme name between
// it and the theme folder.
TEST(SharedNames, PathsJoinDirectlyAndThemeNamesSitBetween) {
  EXPECT_EQ(QEL_RESOURCE_THEME_PATH + "Blue" + QEL_RESOURCE_FILE, R + "/etc/QEL/theme/Blue/gtkrc");
  EXPECT_EQ(CONFIG_FILE_DIR + FAVORITE, R + "/etc/QEL/Favorite.xml");
  EXPECT_EQ(QEL_BIN_PATH + QEL_BIN_TUTORSEEK, R + "/usr/bin/QEL/Tutorseek");
}

TEST(SharedNames, TheTwoImageFoldersAreSeparateConstants) {
  // Equal values, but the tab image is built on its own literal, not on the configuration folder.
  EXPECT_EQ(IMAGE_PATH, QEL_RESOURCE_IMAGE_PATH);
  // Distinct addresses show two objects, so changing one folder's value does not move the other.
  EXPECT_NE(&IMAGE_PATH, &QEL_RESOURCE_IMAGE_PATH);
}

TEST(SharedNames, EachUnitHoldsItsOwnEqualCopies) {
  // The addresses differ but the values are equal, so each translation unit holds its own copy.
  EXPECT_NE(OtherUnitConfigFileDir(), &CONFIG_FILE_DIR);
  EXPECT_EQ(*OtherUnitConfigFileDir(), CONFIG_FILE_DIR);
  EXPECT_EQ(*OtherUnitDefaultIcon(), QEL_IMAGE_APP_DEFAULT_ICON);
}

}  // namespace
