/*
 * Binds the library's gettext domain once and routes its failures to the shared log.
 */
#include "GuiText.h"

#include <libintl.h>

#include <mutex>

#include "LibQELDataCommon.h"
#include "QELLog.h"

namespace LibQELGUI {

const char* GuiTextDomain() {
  static std::once_flag once;
  // Binding runs only on the first call; later calls just return the domain name.
  std::call_once(once, [] {
    bindtextdomain(LibQELData::QEL_LIB_GUI.c_str(), LibQELData::LOCALEDIR.c_str());
    bind_textdomain_codeset(LibQELData::QEL_LIB_GUI.c_str(), "UTF-8");
  });
  return LibQELData::QEL_LIB_GUI.c_str();
}

void LogGuiFailure(const std::string& text) {
  LibQELData::CQELLog::WriteLine(text, LibQELData::QEL_LOG_FAILURE, LibQELData::QEL_LIB_GUI,
                                 false);
}

}  // namespace LibQELGUI
