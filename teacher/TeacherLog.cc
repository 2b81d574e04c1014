/*
 * Writes each log line to standard error as the local time, a numeric level (1 for info, 2 for
 * failure) and the text. Printable cuts text to its first 300 bytes and escapes it with
 * g_strescape.
 */
#include "TeacherLog.h"

#include <glib.h>

namespace Teacher {
namespace {

void Write(int level, const std::string& text) {
  GDateTime* now = g_date_time_new_now_local();
  gchar* stamp = g_date_time_format(now, "%Y-%m-%d %H:%M:%S");
  g_printerr("%s [%d] qel-teacherd: %s\n", stamp, level, text.c_str());
  g_free(stamp);
  g_date_time_unref(now);
}

}  // namespace

void LogInfo(const std::string& text) { Write(1, text); }
void LogFailure(const std::string& text) { Write(2, text); }

std::string Printable(const std::string& text) {
  gchar* escaped = g_strescape(text.substr(0, 300).c_str(), nullptr);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

}  // namespace Teacher
