// What the window sends when the teacher chooses the shell's settings: a Lumadeck.xml on its own
// (its categories), or a folder that Wardkeep's export wrote, or the Lumadeck.xml inside one (its
// categories and its lock schedule). An export's machine settings (QELSystemSetting.xml) are
// never sent: they are the administrator's, for one machine, not the teacher's for a lesson.
#pragma once

#include <string>

namespace TeacherClass {

struct SettingsToSend {
  std::string categories;   // a Lumadeck.xml
  std::string schedule;     // a LockSchedule.xml; empty for a Lumadeck.xml on its own
  bool fromExport = false;  // the folder held machine settings, which were left alone
  std::string folder;       // the export's folder
};

// path: a Lumadeck.xml or an export's folder. false with a translated error when a file is
// missing, unreadable, too large, not text, not well-formed XML or not the settings it should be.
bool ReadSettingsToSend(const std::string& path, SettingsToSend& settings, std::string& error);

}  // namespace TeacherClass
