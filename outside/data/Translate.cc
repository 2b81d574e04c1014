/*
 * Binds the library's gettext domain once per process; call_once makes concurrent first callers
 * bind it only once.
 */
#include "Translate.h"

#include <libintl.h>

#include <mutex>

#include "LibQELDataCommon.h"

namespace LibQELData {

void BindTextDomainOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    bindtextdomain(QEL_LIB_DATA.c_str(), LOCALEDIR.c_str());
    bind_textdomain_codeset(QEL_LIB_DATA.c_str(), "UTF-8");
  });
}

}  // namespace LibQELData
