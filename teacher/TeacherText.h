// The teacher package's texts: one text domain, qelvane-teacher, for every program in it. The
// domain is named at each lookup, so a text is found whatever textdomain() a process set.
#pragma once

#include <libintl.h>

namespace Teacher {

constexpr const char* TEXT_DOMAIN = "qelvane-teacher";

// bindtextdomain for the package's catalogues, with UTF-8 as the codeset.
void BindTeacherTexts();

}  // namespace Teacher

#define _(text) dgettext(Teacher::TEXT_DOMAIN, text)
#define N_(text) text
