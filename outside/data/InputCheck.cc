// What a typed ID, name or setting value may hold: at most 64 characters of valid UTF-8, none of
// them a control character or one of the characters that would make trouble in the settings
// files, in paths or in the shell's labels.
#include <libintl.h>

#include <glib.h>

#include "LibQELDataCommon.h"
#include "QELDataTools.h"
#include "Translate.h"

namespace LibQELData {
namespace {

constexpr long kMaxCharacters = 64;

bool IsForbidden(gunichar c) {
  // C0 controls, DEL and the C1 controls.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
    return true;
  }
  switch (c) {
    case '<': case '>': case '&': case '"': case '/': case '\\':
      return true;
    default:
      return false;
  }
}

int Refuse(int code, const char* translated, std::string& message) {
  message = translated;
  return code;
}

const char* TooLong() {
  return dgettext(QEL_LIB_DATA.c_str(), "The text cannot be longer than 64 characters!");
}

const char* Forbidden() {
  return dgettext(QEL_LIB_DATA.c_str(),
                  "The text cannot contain control characters or any of < > & \" / \\ !");
}

}  // namespace

int CQELDataTools::IsInputValid(const std::string& text, std::string& message) {
  BindTextDomainOnce();
  message.clear();
  // g_utf8_validate with a length also refuses embedded NUL bytes.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return Refuse(-3, Forbidden(), message);
  }
  if (g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) > kMaxCharacters) {
    return Refuse(-2, TooLong(), message);
  }
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    if (IsForbidden(g_utf8_get_char(p))) {
      return Refuse(-3, Forbidden(), message);
    }
  }
  return 0;
}

}  // namespace LibQELData
