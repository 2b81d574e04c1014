// What the shell-settings editor edits: the shell's categories and their applications, kept as
// plain values while the administrator works, and the checks applied to what is typed. No GTK
// here, so the rules are tested without a window.
#pragma once

#include <string>
#include <vector>

namespace LibQELGUI {

struct ShellApp {
  std::string name;
  std::string path;
  std::string icon;
  bool enabled = true;
};

struct ShellCategory {
  std::string name;
  std::string icon;
  std::vector<ShellApp> apps;
};

using ShellSettings = std::vector<ShellCategory>;

// Reads a Lumadeck.xml; non-zero (and no categories) when it is missing, unreadable or malformed.
int LoadShellSettings(const std::string& path, ShellSettings& settings);
// The XML text the daemon stores; non-zero when the content is beyond what the file may hold.
int ShellSettingsToXml(const ShellSettings& settings, std::string& xml);

// Leading and trailing blanks (0x20) removed.
std::string TrimBlanks(const std::string& text);
// Whether a trimmed name may be stored: not empty and accepted by the data library's input
// check. Otherwise message is the translated reason.
bool CheckName(const std::string& name, std::string& message);

// Whether the shell can start a program path as it starts applications (by path, no shell).
enum class PathState { Ok, Empty, NotAbsolute, Missing, NotExecutable };
PathState CheckProgramPath(const std::string& path);
// Translated warning shown on an application's row; "" for Ok.
std::string PathWarning(PathState state);

// Moves entry index one place up (delta -1) or down (+1). The new index, or -1 when it cannot move.
template <typename T>
int MoveEntry(std::vector<T>& entries, int index, int delta) {
  const int target = index + delta;
  if (index < 0 || target < 0 || index >= static_cast<int>(entries.size()) ||
      target >= static_cast<int>(entries.size())) {
    return -1;
  }
  std::swap(entries[index], entries[target]);
  return target;
}

}  // namespace LibQELGUI
