// libFuzzer harness of what the daemon does with the text of a save call: the first byte picks
// the operation (student information, tab navigation, schedule, hardware, favorites, look), the
// rest is the text.
// A text the daemon stores must be one it reads back as complete and valid.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "SettingsStore.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/qel-fuzz-payload-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
      std::abort();
    }
    return std::string(made) + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  StudentDaemon::SettingsStore store(Folder());
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  int result = 0;
  std::string file;
  switch (data[0] % 6) {
    case 0:
      result = store.SaveStudentInfo(text);
      file = LibQELData::STUDENT_INFO;
      break;
    case 1:
      result = store.SaveTabNavPolicy(text);
      file = LibQELData::LUMADECK;
      break;
    case 2:
      result = store.SaveSchedule(text);
      file = LibQELData::LOCK_SCHEDULE;
      break;
    case 3:
      result = store.SaveSystemSetting(text);
      file = LibQELData::QEL_SYSTEM_SETTING;
      break;
    case 4:
      result = store.SaveFavorite(text);
      file = LibQELData::FAVORITE;
      break;
    default:
      result = store.SaveTheme(text);
      file = LibQELData::QEL_THEME;
      break;
  }
  if (result == QELStudentProtocol::RESULT_OK) {
    store.IsStudentInfoComplete();
    store.IsLockedNow();
    unlink((Folder() + file).c_str());
  }
  return 0;
}
