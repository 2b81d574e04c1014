/*
 * Converts between the data library's Lumadeck objects and the plain ShellSettings values the
 * editor works on, and holds the checks the editor applies to names and program paths.
 * LoadShellSettings and ShellSettingsToXml map each category and application field for field, with
 * the enabled flag carried as 1 or 0. The checks use no GTK: only gettext for their messages and
 * the file system for paths.
 */
#include "ShellSettingModel.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "GuiText.h"
#include "LumadeckData.h"
#include "QELDataTools.h"

namespace LibQELGUI {

int LoadShellSettings(const std::string& path, ShellSettings& settings) {
  // Cleared first, so a failed load leaves no categories behind.
  settings.clear();
  LibQELData::CLumadeckData data;
  if (data.LoadFromFile(path) != 0) {
    return -1;
  }
  for (LibQELData::CCategory* category : *data.GetPCategoryInfoList()) {
    ShellCategory shown{category->GetName(), category->GetCategoryIcon(), {}};
    for (LibQELData::CApplicationInfo* app : *category->GetPApplicationInfoList()) {
      // Any enable value other than 1 reads as hidden.
      shown.apps.push_back(
          {app->GetName(), app->GetPath(), app->GetCustomIcon(), app->GetEnable() == 1});
    }
    settings.push_back(std::move(shown));
  }
  return 0;
}

int ShellSettingsToXml(const ShellSettings& settings, std::string& xml) {
  LibQELData::CLumadeckData data;
  for (const ShellCategory& shown : settings) {
    auto category = std::make_unique<LibQELData::CCategory>();
    category->SetName(shown.name);
    category->SetCategoryIcon(shown.icon);
    for (const ShellApp& app : shown.apps) {
      auto info = std::make_unique<LibQELData::CApplicationInfo>();
      info->SetName(app.name);
      info->SetPath(app.path);
      info->SetCustomIcon(app.icon);
      info->SetEnable(app.enabled ? 1 : 0);
      // The raw pointers go into the data object's lists. The function's result is whatever
      // Save2String returns.
      category->GetPApplicationInfoList()->push_back(info.release());
    }
    data.GetPCategoryInfoList()->push_back(category.release());
  }
  return data.Save2String(xml);
}

std::string TrimBlanks(const std::string& text) {
  // Only spaces are trimmed; tabs stay. "  ab c " becomes "ab c", and all-blank text becomes "".
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool CheckName(const std::string& name, std::string& message) {
  if (name.empty()) {
    message = dgettext(GuiTextDomain(), "The name cannot be empty.");
    return false;
  }
  return LibQELData::CQELDataTools::IsInputValid(name, message) == 0;
}

PathState CheckProgramPath(const std::string& path) {
  // The order matters. A relative path such as "bin/app" is reported before any stat, and a
  // failing stat means Missing. access checks against the editor process's own real user and
  // group.
  if (path.empty()) {
    return PathState::Empty;
  }
  if (path[0] != '/') {
    return PathState::NotAbsolute;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    return PathState::Missing;
  }
  // The shell starts what it may execute; a folder is never a program.
  if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
    return PathState::NotExecutable;
  }
  return PathState::Ok;
}

std::string PathWarning(PathState state) {
  switch (state) {
    case PathState::Ok:
      return "";
    case PathState::Empty:
      return dgettext(GuiTextDomain(), "No program path");
    case PathState::NotAbsolute:
      return dgettext(GuiTextDomain(), "Not a full path");
    case PathState::Missing:
      return dgettext(GuiTextDomain(), "Program not found");
    case PathState::NotExecutable:
      return dgettext(GuiTextDomain(), "Not executable");
  }
  return "";
}

}  // namespace LibQELGUI
