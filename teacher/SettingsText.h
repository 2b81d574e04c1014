// A settings file the teacher sends to the class (a Lumadeck.xml or a LockSchedule.xml), read as
// the link carries it: not empty, within the link's bound, UTF-8 text.
#pragma once

#include <string>

namespace Teacher {

// false with a translated error when the file cannot be read or is not such a text.
bool ReadSettingsText(const std::string& path, std::string& text, std::string& error);

}  // namespace Teacher
