// Fixed places of the student suite: configuration folder and files, program folder and names,
// single-instance lock files, resource folders and images.
//
// Every constant has internal linkage, so each translation unit holds its own copy, built in
// declaration order during static initialisation; a derived constant is built from the copies
// above it in the same unit. Keep the order.
//
// QEL_ROOT is a compile-time prefix for every absolute path. It is empty for a real installation;
// tests and the demo build with a staged root so that nothing outside it is touched.
#pragma once

#include <string>

#ifndef QEL_ROOT
#define QEL_ROOT ""
#endif

namespace LibQELData {

const int LIBQELDATA_SUCCESS = 0;
const int LIBQELDATA_FAILURE = -1;
const int LIBQELDATA_INVALID_ARGS = -2;

const std::string CONFIG_FILE_DIR = QEL_ROOT "/etc/QEL/";
const std::string CLASS_GROUP = "ClassGroup.xml";
const std::string DEFAULT_CONFIG = "DefaultConfig.xml";
const std::string FAVORITE = "Favorite.xml";
const std::string LOCK_SCHEDULE = "LockSchedule.xml";
const std::string SEARCH_RESULT = "SearchResult.xml";
const std::string QEL_SYSTEM_SETTING = "QELSystemSetting.xml";
const std::string QEL_THEME = "QELTheme.xml";
const std::string STUDENT_INFO = "StudentInfo.xml";
const std::string LUMADECK = "Lumadeck.xml";
const std::string TEACHER_INFO = "TeacherInfo.xml";
const std::string QEL_LOCK_STATUS_FLAG_FILE = "QEL.lock";
const std::string QEL_BIN_PATH = QEL_ROOT "/usr/bin/QEL/";
const std::string QEL_BIN_LUMADECK = "Lumadeck";
const std::string QEL_BIN_TUTORSEEK = "Tutorseek";
const std::string QEL_BIN_STUDENT_INFO = "Pupilcard";
const std::string QEL_BIN_FAVORITE_EDITOR = "Pinwell";
const std::string QEL_BIN_THEME_SETTING = "Looksmith";
const std::string QEL_BIN_CALENDAR = "Datewell";
const std::string QEL_BIN_ADMIN_SETTING = "Wardkeep";
const std::string QEL_BIN_LOCKVEIL = "Lockveil";  // the lock screen of the student session
const std::string QEL_LIB_DATA = "libQELData";
const std::string QEL_LIB_GUI = "libQELGUI";
const std::string LOCALEDIR = QEL_ROOT "/usr/share/locale/";
const std::string QEL_RESOURCE_PATH = CONFIG_FILE_DIR + "res/";
const std::string QEL_RESOURCE_IMAGE_PATH = CONFIG_FILE_DIR + "image/";
const std::string QEL_RESOURCE_THEME_PATH = CONFIG_FILE_DIR + "theme/";
const std::string QEL_RESOURCE_THEME_BACKGROUND_PATH = "/Others/";
const std::string QEL_RESOURCE_FILE = "/gtkrc";
const std::string QEL_HELP_PATH = CONFIG_FILE_DIR + "help/";
const std::string QEL_IMAGE_APP_DEFAULT_ICON = QEL_RESOURCE_IMAGE_PATH + "gui_default_app.png";
const std::string QEL_WARDKIT_ICON = QEL_RESOURCE_IMAGE_PATH + "wardkit_main.png";
const std::string RUNNING_APP_LOCK_PATH = QEL_ROOT "/tmp/";
const std::string QEL_BIN_LUMADECK_LOCKFILE = RUNNING_APP_LOCK_PATH + "Lumadeck.lock";
const std::string QEL_BIN_TUTORSEEK_LOCKFILE = RUNNING_APP_LOCK_PATH + "Tutorseek.lock";
const std::string QEL_BIN_STUDENT_INFO_LOCKFILE = RUNNING_APP_LOCK_PATH + "Pupilcard.lock";
const std::string QEL_BIN_FAVORITE_EDITOR_LOCKFILE = RUNNING_APP_LOCK_PATH + "Pinwell.lock";
const std::string QEL_BIN_WARDKIT_LOCKFILE = RUNNING_APP_LOCK_PATH + "Wardkit.lock";
const std::string QEL_BIN_CALENDAR_LOCKFILE = RUNNING_APP_LOCK_PATH + "Datewell.lock";
const std::string QEL_BIN_LOOKSMITH_LOCKFILE = RUNNING_APP_LOCK_PATH + "Looksmith.lock";
const std::string QEL_BIN_LOCKVEIL_LOCKFILE = RUNNING_APP_LOCK_PATH + "Lockveil.lock";
const std::string IMAGE_PATH = QEL_ROOT "/etc/QEL/image/";
const std::string LUMADECK_TRAYICON_LOCK = "lumadeck_trayicon_lock.png";
const std::string LUMADECK_TRAYICON_UNLOCK = "lumadeck_trayicon_unlock.png";
const std::string LUMADECK_DEFAULT_RIGHTSIDES_GROUND =
    QEL_RESOURCE_THEME_BACKGROUND_PATH + "Lumadeck_Defaut_RightSidesGround.png";
const std::string LUMADECK_TAB_FAVORITE = IMAGE_PATH + "lumadeck_tab_favorite.png";

}  // namespace LibQELData
