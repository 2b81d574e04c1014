#include "TeacherList.h"

#include <gio/gio.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "QELStudentProtocol.h"
#include "QELTrace.h"

namespace StudentDaemon {

namespace P = QELStudentProtocol;

namespace {

constexpr gsize MAX_LIST_BYTES = 256 * 1024;
constexpr int LAST_CONNECTION_STATE = 10;

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string Attribute(xmlNode* node, const char* name, bool& present) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  present = value != nullptr;
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

bool ReadEntry(xmlNode* node, TeacherEntry& entry, std::string& error) {
  bool present = false;
  entry.name = Attribute(node, "Name", present);
  if (!present || entry.name.size() > P::MAX_NAME_BYTES) {
    error = "a Teacher without a Name, or with one that is too long";
    return false;
  }
  std::string result = Attribute(node, "ConnectResult", present);
  if (!present) return true;
  gint64 state = 0;
  if (!g_ascii_string_to_signed(result.c_str(), 10, 0, LAST_CONNECTION_STATE, &state, nullptr)) {
    error = "ConnectResult '" + result + "' is not a connection state (0 to 10)";
    return false;
  }
  entry.connectResult = static_cast<int>(state);
  return true;
}

}  // namespace

bool ParseTeacherList(const std::string& xml, std::vector<TeacherEntry>& entries,
                      std::string& error) {
  QEL_TRACE();
  entries.clear();
  if (xml.size() > MAX_LIST_BYTES) {
    error = "the teacher list is too long";
    return false;
  }
  // No entity substitution, no DTD loading, no network.
  std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(
      xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  // A document type declaration is where entities would be declared: refused outright, as the
  // settings files refuse it, so no entity is ever expanded when a name is read.
  if (doc && (doc->intSubset != nullptr || doc->extSubset != nullptr)) {
    error = "document type declarations are not accepted";
    return false;
  }
  xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (root == nullptr || !xmlStrEqual(root->name, BAD_CAST "TeacherInfo")) {
    error = "not a TeacherInfo document";
    return false;
  }
  for (xmlNode* node = root->children; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (!xmlStrEqual(node->name, BAD_CAST "Teacher") || entries.size() >= P::MAX_TEACHERS) {
      error = "unexpected element or too many teachers";
      return false;
    }
    TeacherEntry entry;
    if (!ReadEntry(node, entry, error)) return false;
    entries.push_back(entry);
  }
  return true;
}

bool LoadTeacherList(const std::string& path, std::vector<TeacherEntry>& entries,
                     std::string& error) {
  QEL_TRACE();
  entries.clear();
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return true;
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK) ||
      !g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
    error = path + " is not a regular file";
    return false;
  }
  gchar* text = nullptr;
  gsize length = 0;
  GError* readError = nullptr;
  if (!g_file_get_contents(path.c_str(), &text, &length, &readError)) {
    error = readError->message;
    g_error_free(readError);
    return false;
  }
  bool ok = ParseTeacherList(std::string(text, length), entries, error);
  g_free(text);
  return ok;
}

bool StoreTeacherList(const std::string& path, const std::string& xml, std::string& error) {
  QEL_TRACE();
  std::vector<TeacherEntry> entries;
  if (!ParseTeacherList(xml, entries, error)) return false;
  GError* writeError = nullptr;
  // Written to a temporary file, synced and renamed over the old one: never half a list, and a
  // planted symlink is replaced, not followed.
  if (!g_file_set_contents_full(path.c_str(), xml.data(), static_cast<gssize>(xml.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0644, &writeError)) {
    error = writeError->message;
    g_error_free(writeError);
    return false;
  }
  return true;
}

}  // namespace StudentDaemon
