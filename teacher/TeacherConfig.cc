/*
 * Loads the teacher's key file and fills TeacherSettings from its Teacher group. Name, Certificate
 * and Key are required, Listen is optional, and each value is trimmed. Any failure yields one
 * error prefixed with the settings file's path. A relative certificate or key path is then joined
 * to the settings file's folder.
 */
#include "TeacherConfig.h"

#include <glib.h>

namespace Teacher {

namespace {

constexpr const char* kGroup = "Teacher";

// The key's value, trimmed; empty (and no error) when the key is absent and optional.
bool ReadKey(GKeyFile* file, const char* key, bool required, std::string& value,
             std::string& error) {
  gchar* text = g_key_file_get_string(file, kGroup, key, nullptr);
  // A value of only spaces counts as absent, so Name= followed by blanks is reported as missing.
  value = text != nullptr ? g_strstrip(text) : "";
  g_free(text);
  if (value.empty() && required) {
    error = std::string("no ") + key + "= in its [" + kGroup + "] section";
    return false;
  }
  return true;
}

// For a file /etc/t/teacher.conf and a path keys/a.pem, the result is /etc/t/keys/a.pem. Empty and
// absolute paths are returned unchanged.
std::string FromFolderOf(const std::string& file, const std::string& path) {
  if (path.empty() || g_path_is_absolute(path.c_str())) {
    return path;
  }
  gchar* folder = g_path_get_dirname(file.c_str());
  gchar* full = g_build_filename(folder, path.c_str(), nullptr);
  std::string result = full;
  g_free(folder);
  g_free(full);
  return result;
}

}  // namespace

std::string DefaultSettingsFile() {
  gchar* path =
      g_build_filename(g_get_user_config_dir(), "qelvane-teacher", "teacher.conf", nullptr);
  std::string result = path;
  g_free(path);
  return result;
}

bool ReadTeacherSettings(const std::string& path, TeacherSettings& settings, std::string& error) {
  GKeyFile* file = g_key_file_new();
  GError* gerror = nullptr;
  bool ok = g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &gerror);
  if (!ok) {
    // GLib's text names the cause (no such file, permission denied, the faulty line).
    error = gerror->message;
    g_error_free(gerror);
  } else if (!g_key_file_has_group(file, kGroup)) {
    error = std::string("no [") + kGroup + "] section";
    ok = false;
  } else {
    // The && chain stops at the first missing required key, so the error names only that one.
    ok = ReadKey(file, "Name", true, settings.name, error) &&
         ReadKey(file, "Certificate", true, settings.cert, error) &&
         ReadKey(file, "Key", true, settings.key, error) &&
         ReadKey(file, "Listen", false, settings.listen, error);
  }
  g_key_file_free(file);
  if (!ok) {
    error = "settings file " + path + ": " + error;
    return false;
  }
  settings.cert = FromFolderOf(path, settings.cert);
  settings.key = FromFolderOf(path, settings.key);
  return true;
}

}  // namespace Teacher
