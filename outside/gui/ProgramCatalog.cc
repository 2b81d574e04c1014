#include "ProgramCatalog.h"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "ShellSettingModel.h"

namespace LibQELGUI {
namespace {

// Field codes of the desktop entry format: the launcher fills them in, the shell leaves them out.
bool IsFieldCode(const char* arg) {
  static const std::set<std::string> codes = {"%f", "%F", "%u", "%U", "%i", "%c", "%k"};
  return codes.count(arg) == 1;
}

std::string CaseFolded(const char* text) {
  if (text == nullptr) return "";
  gchar* folded = g_utf8_casefold(text, -1);
  std::string result = folded;
  g_free(folded);
  return result;
}

// A bare name is looked up in PATH as a launcher would, then in the folders of a user's PATH on
// Debian (games live in /usr/games, which root's PATH lacks); a path must already be complete.
std::string FindProgram(const char* program) {
  if (strchr(program, '/') != nullptr) return program;
  gchar* found = g_find_program_in_path(program);
  std::string path = found != nullptr && found[0] == '/' ? found : "";
  g_free(found);
  for (const char* dir : {"/usr/local/bin/", "/usr/bin/", "/bin/", "/usr/local/games/",
                          "/usr/games/"}) {
    if (!path.empty()) break;
    const std::string candidate = std::string(dir) + program;
    if (CheckProgramPath(candidate) == PathState::Ok) path = candidate;
  }
  return path;
}

}  // namespace

std::string RunnableCommand(const std::string& commandLine) {
  gint argc = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(commandLine.c_str(), &argc, &argv, nullptr)) return "";
  std::string command;
  bool onlyFieldCodes = true;
  for (int i = 1; i < argc; ++i) onlyFieldCodes = onlyFieldCodes && IsFieldCode(argv[i]);
  if (onlyFieldCodes) {
    const std::string found = FindProgram(argv[0]);
    if (!found.empty() && CheckProgramPath(found) == PathState::Ok) command = found;
  }
  g_strfreev(argv);
  return command;
}

std::vector<FoundProgram> ListInstalledPrograms() {
  std::vector<FoundProgram> programs;
  GList* all = g_app_info_get_all();
  for (GList* l = all; l != nullptr; l = l->next) {
    GAppInfo* info = G_APP_INFO(l->data);
    if (!g_app_info_should_show(info)) continue;
    if (G_IS_DESKTOP_APP_INFO(info) &&
        g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(info), "Terminal")) {
      continue;  // the shell opens no terminal, so such a program would run unseen
    }
    const char* commandLine = g_app_info_get_commandline(info);
    const char* name = g_app_info_get_display_name(info);
    if (commandLine == nullptr || name == nullptr) continue;
    FoundProgram program;
    program.command = RunnableCommand(commandLine);
    if (program.command.empty()) continue;
    program.name = name;
    const char* generic = G_IS_DESKTOP_APP_INFO(info)
                              ? g_desktop_app_info_get_generic_name(G_DESKTOP_APP_INFO(info))
                              : nullptr;
    program.searchText = CaseFolded(name) + "\n" + CaseFolded(generic) + "\n" +
                         CaseFolded(g_app_info_get_description(info)) + "\n" +
                         CaseFolded(program.command.c_str());
    GIcon* icon = g_app_info_get_icon(info);
    if (icon != nullptr) {
      program.icon.reset(G_ICON(g_object_ref(icon)), [](GIcon* i) { g_object_unref(i); });
    }
    programs.push_back(std::move(program));
  }
  g_list_free_full(all, g_object_unref);

  std::sort(programs.begin(), programs.end(), [](const FoundProgram& a, const FoundProgram& b) {
    const int order = g_utf8_collate(a.name.c_str(), b.name.c_str());
    return order != 0 ? order < 0 : a.command < b.command;
  });
  programs.erase(std::unique(programs.begin(), programs.end(),
                             [](const FoundProgram& a, const FoundProgram& b) {
                               return a.name == b.name && a.command == b.command;
                             }),
                 programs.end());
  return programs;
}

bool MatchesFilter(const FoundProgram& program, const std::string& filter) {
  const std::string wanted = CaseFolded(TrimBlanks(filter).c_str());
  return wanted.empty() || program.searchText.find(wanted) != std::string::npos;
}

}  // namespace LibQELGUI
