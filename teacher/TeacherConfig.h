// The teacher's settings file, so that the service can be started without a command line (by the
// class window): a key file, usually ~/.config/qelvane-teacher/teacher.conf, set up once by the
// school's administrator:
//
//   [Teacher]
//   Name=Ms Rowan
//   Certificate=/home/rowan/.config/qelvane-teacher/Ms Rowan.pem
//   Key=/home/rowan/.config/qelvane-teacher/Ms Rowan.key
//   Listen=0.0.0.0:7741        (optional)
//
// A relative Certificate or Key is taken from the settings file's folder.
#pragma once

#include <string>

namespace Teacher {

struct TeacherSettings {
  std::string name;
  std::string cert;
  std::string key;
  std::string listen;  // empty: every address, the default port
};

// The settings file of this user ($XDG_CONFIG_HOME/qelvane-teacher/teacher.conf).
std::string DefaultSettingsFile();

// Reads path into settings; false with a one-line reason (naming the file) when it is missing,
// unreadable, not a key file or lacks Name, Certificate or Key.
bool ReadTeacherSettings(const std::string& path, TeacherSettings& settings, std::string& error);

}  // namespace Teacher
