/*
 * Decides whether a path names one categories file or an export folder, and reads the matching XML
 * texts into SettingsToSend. A folder, or a categories file with both other export files beside
 * it, counts as an export: all three files must exist, but only the categories and the schedule
 * are read. Each read goes through ReadSettingsText and then a check that the root element is the
 * expected one.
 */
#include "SettingsFiles.h"

#include <gio/gio.h>

#include <cstring>

#include "SettingsText.h"
#include "TeacherText.h"

namespace TeacherClass {

namespace {

constexpr const char* kCategories = "Lumadeck.xml";
constexpr const char* kSchedule = "LockSchedule.xml";
constexpr const char* kMachine = "QELSystemSetting.xml";

// format must hold exactly one %s, which receives a as C text.
std::string Format(const char* format, const std::string& a) {
  gchar* text = g_strdup_printf(format, a.c_str());
  std::string result = text;
  g_free(text);
  return result;
}

// The name of the document's first element, or "" when the text is not well-formed XML.
std::string RootElement(const std::string& text) {
  std::string root;
  GMarkupParser parser{};
  parser.start_element = [](GMarkupParseContext*, const gchar* name, const gchar**, const gchar**,
                            gpointer data, GError**) {
    auto* first = static_cast<std::string*>(data);
    // Only the first start element is kept; later elements leave it unchanged.
    if (first->empty()) {
      *first = name;
    }
  };
  GMarkupParseContext* context = g_markup_parse_context_new(
      &parser, GMarkupParseFlags(G_MARKUP_TREAT_CDATA_AS_TEXT), &root, nullptr);
  const bool ok =
      g_markup_parse_context_parse(context, text.data(), gssize(text.size()), nullptr) &&
      g_markup_parse_context_end_parse(context, nullptr);
  g_markup_parse_context_free(context);
  // A parse error anywhere gives "", so "<Lumadeck>" without its end tag fails at end_parse.
  return ok ? root : "";
}

bool ReadFile(const std::string& path, const char* root, std::string& text, std::string& error) {
  if (!Teacher::ReadSettingsText(path, text, error)) {
    return false;
  }
  // The root name must match exactly; the "" of malformed XML fails here too.
  if (RootElement(text) != root) {
    // The message follows the expected root: categories for "Lumadeck", a schedule for anything
    // else.
    error = Format(root == std::string("Lumadeck") ? _("%s does not hold the shell's categories.")
                                                   : _("%s does not hold a lock schedule."),
                   path);
    return false;
  }
  return true;
}

bool IsFile(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR); }

}  // namespace

bool ReadSettingsToSend(const std::string& path, SettingsToSend& settings, std::string& error) {
  // Starts from empty fields so nothing from an earlier call remains.
  settings = SettingsToSend();
  std::string folder;
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    folder = path;
  } else {
    gchar* dir = g_path_get_dirname(path.c_str());
    gchar* base = g_path_get_basename(path.c_str());
    // A Lumadeck.xml beside the export's two other files is the export.
    if (strcmp(base, kCategories) == 0 && IsFile(std::string(dir) + "/" + kSchedule) &&
        IsFile(std::string(dir) + "/" + kMachine)) {
      folder = dir;
    }
    g_free(dir);
    g_free(base);
  }
  // Neither a folder nor part of an export: a single categories file, and schedule stays empty.
  if (folder.empty()) {
    return ReadFile(path, "Lumadeck", settings.categories, error);
  }
  // The machine settings file must exist even though it is never read.
  for (const char* name : {kCategories, kSchedule, kMachine}) {
    if (!IsFile(folder + "/" + name)) {
      error =
          Format(_("%s does not hold the three files of an export of the shell settings."), folder);
      return false;
    }
  }
  settings.fromExport = true;
  settings.folder = folder;
  // The categories are read first; when they fail, the schedule is not read and error names the
  // categories file.
  return ReadFile(folder + "/" + kCategories, "Lumadeck", settings.categories, error) &&
         ReadFile(folder + "/" + kSchedule, "LockSchedule", settings.schedule, error);
}

}  // namespace TeacherClass
