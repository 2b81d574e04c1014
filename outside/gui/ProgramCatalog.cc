#include "ProgramCatalog.h"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <map>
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
  if (text == nullptr) {
    return "";
  }
  gchar* folded = g_utf8_casefold(text, -1);
  std::string result = folded;
  g_free(folded);
  return result;
}

// A bare name is looked up in PATH as a launcher would, then in the folders of a user's PATH on
// Debian (games live in /usr/games, which root's PATH lacks); a path must already be complete.
std::string FindProgram(const char* program) {
  if (strchr(program, '/') != nullptr) {
    return program;
  }
  gchar* found = g_find_program_in_path(program);
  std::string path = found != nullptr && found[0] == '/' ? found : "";
  g_free(found);
  for (const char* dir : {"/usr/local/bin/", "/usr/bin/", "/bin/", "/usr/local/games/",
                          "/usr/games/"}) {
    if (!path.empty()) {
      break;
    }
    const std::string candidate = std::string(dir) + program;
    if (CheckProgramPath(candidate) == PathState::Ok) {
      path = candidate;
    }
  }
  return path;
}

// What the search shows of an entry; false for entries the shell cannot start.
bool Describe(GAppInfo* info, FoundProgram& program) {
  if (!g_app_info_should_show(info)) {
    return false;
  }
  if (G_IS_DESKTOP_APP_INFO(info) &&
      g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(info), "Terminal")) {
    return false;  // the shell opens no terminal, so such a program would run unseen
  }
  const char* commandLine = g_app_info_get_commandline(info);
  const char* name = g_app_info_get_display_name(info);
  if (commandLine == nullptr || name == nullptr) {
    return false;
  }
  program.command = RunnableCommand(commandLine);
  if (program.command.empty()) {
    return false;
  }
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
  return true;
}

}  // namespace

std::string RunnableCommand(const std::string& commandLine) {
  gint argc = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(commandLine.c_str(), &argc, &argv, nullptr)) {
    return "";
  }
  std::string command;
  bool onlyFieldCodes = true;
  for (int i = 1; i < argc; ++i) {
    onlyFieldCodes = onlyFieldCodes && IsFieldCode(argv[i]);
  }
  if (onlyFieldCodes) {
    const std::string found = FindProgram(argv[0]);
    if (!found.empty() && CheckProgramPath(found) == PathState::Ok) {
      command = found;
    }
  }
  g_strfreev(argv);
  return command;
}

namespace {

// The desktop entries of one applications folder and its subfolders, by desktop id; an id met
// in an earlier folder (the user's comes first) hides the later ones, as in every menu.
void CollectEntries(const std::string& dir, const std::string& idPrefix,
                    std::map<std::string, std::string>& entries) {
  GDir* folder = g_dir_open(dir.c_str(), 0, nullptr);
  if (folder == nullptr) {
    return;
  }
  for (const gchar* name = g_dir_read_name(folder); name != nullptr;
       name = g_dir_read_name(folder)) {
    const std::string path = dir + "/" + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      CollectEntries(path, idPrefix + name + "-", entries);
    } else if (g_str_has_suffix(name, ".desktop")) {
      entries.emplace(idPrefix + name, path);
    }
  }
  g_dir_close(folder);
}

// GIO ignores an entry whose program is not in this process's PATH; root's PATH lacks the games
// folder, where students' programs live. The program keys get the full path found the way a
// user's launcher finds it, so GIO reads every entry a student could start.
void CompleteProgramKeys(GKeyFile* entry) {
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  gchar* tryExec = g_key_file_get_string(entry, group, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, nullptr);
  if (tryExec != nullptr && strchr(tryExec, '/') == nullptr) {
    const std::string found = FindProgram(tryExec);
    if (!found.empty()) {
      g_key_file_set_string(entry, group, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, found.c_str());
    }
  }
  g_free(tryExec);
  gchar* exec = g_key_file_get_string(entry, group, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
  gint argc = 0;
  gchar** argv = nullptr;
  if (exec != nullptr && g_shell_parse_argv(exec, &argc, &argv, nullptr) &&
      strchr(argv[0], '/') == nullptr) {
    const std::string found = FindProgram(argv[0]);
    if (!found.empty()) {
      gchar* quoted = g_shell_quote(found.c_str());
      std::string line = quoted;
      g_free(quoted);
      for (int i = 1; i < argc; ++i) {
        quoted = g_shell_quote(argv[i]);
        line += std::string(" ") + quoted;
        g_free(quoted);
      }
      g_key_file_set_string(entry, group, G_KEY_FILE_DESKTOP_KEY_EXEC, line.c_str());
    }
  }
  g_strfreev(argv);
  g_free(exec);
}

// The application information of every desktop entry of the XDG data folders.
std::vector<GAppInfo*> AllApplications() {
  std::map<std::string, std::string> entries;
  CollectEntries(std::string(g_get_user_data_dir()) + "/applications", "", entries);
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
    CollectEntries(std::string(*dir) + "/applications", "", entries);
  }
  std::vector<GAppInfo*> infos;
  for (const auto& entry : entries) {
    GKeyFile* file = g_key_file_new();
    if (g_key_file_load_from_file(file, entry.second.c_str(), G_KEY_FILE_NONE, nullptr)) {
      CompleteProgramKeys(file);
      GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(file);
      if (info != nullptr) {
        infos.push_back(G_APP_INFO(info));
      }
    }
    g_key_file_unref(file);  // the application information keeps its own reference
  }
  return infos;
}

}  // namespace

std::vector<FoundProgram> ListInstalledPrograms() {
  std::vector<FoundProgram> programs;
  for (GAppInfo* info : AllApplications()) {
    FoundProgram program;
    if (Describe(info, program)) {
      programs.push_back(std::move(program));
    }
    g_object_unref(info);
  }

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
