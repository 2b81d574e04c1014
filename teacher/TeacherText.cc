/*
 * Binds the package's text domain to its catalogues under QEL_ROOT, in UTF-8.
 */
#include "TeacherText.h"

namespace Teacher {

void BindTeacherTexts() {
  bindtextdomain(TEXT_DOMAIN, QEL_ROOT "/usr/share/locale");
  bind_textdomain_codeset(TEXT_DOMAIN, "UTF-8");
}

}  // namespace Teacher
