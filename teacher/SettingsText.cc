/*
 * Reads a whole file into text and accepts it only if it is non-empty UTF-8, no longer than the
 * link's XML bound and free of NUL bytes. A read failure passes GLib's message on; a content
 * failure gives a translated message naming the path.
 */
#include "SettingsText.h"

#include <gio/gio.h>

#include "TeacherLinkProtocol.h"
#include "TeacherText.h"

namespace Teacher {

bool ReadSettingsText(const std::string& path, std::string& text, std::string& error) {
  gchar* content = nullptr;
  gsize length = 0;
  GError* gerror = nullptr;
  if (!g_file_get_contents(path.c_str(), &content, &length, &gerror)) {
    error = gerror->message;
    g_error_free(gerror);
    return false;
  }
  text.assign(content, length);
  g_free(content);
  if (length == 0 || length > TeacherLink::MAX_XML_BYTES || text.find('\0') != std::string::npos ||
      !g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
    gchar* message = g_strdup_printf(_("%s is empty, too large or not text."), path.c_str());
    error = message;
    g_free(message);
    return false;
  }
  return true;
}

}  // namespace Teacher
