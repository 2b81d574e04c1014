// The programs installed on the machine, as their XDG desktop entries describe them (GIO's
// application information), reduced to what the shell can start: a program by its full path,
// without a shell, without arguments and without a terminal.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

namespace LibQELGUI {

struct FoundProgram {
  std::string name;        // the entry's name, as shown in menus
  std::string command;     // full path of the program the shell would start
  std::string searchText;  // case-folded name, generic name, description and command
  std::shared_ptr<GIcon> icon;  // may be null
};

// Entries that are shown in menus, need no terminal and whose command is a runnable program with
// nothing but file or address placeholders after it; sorted by name, without repeats.
std::vector<FoundProgram> ListInstalledPrograms();

// The program's full path when an Exec line runs an executable program alone (placeholders such
// as %U aside); "" when the line needs arguments, a shell, or names nothing runnable.
std::string RunnableCommand(const std::string& commandLine);

// Whether the program matches what the administrator typed (case does not matter; an empty or
// blank filter matches everything).
bool MatchesFilter(const FoundProgram& program, const std::string& filter);

}  // namespace LibQELGUI
