/*
 * Reads, checks, caches and writes the teacher list XML. ParseTeacherList bounds the text,
 * requires a TeacherInfo root whose only child elements are Teacher, and hands each one to
 * ReadEntry, which checks Name, Address and ConnectResult. LoadTeacherList reads the file,
 * refusing links and non-regular files, and passes its bytes to the parser. TeacherListCache::Get
 * reloads through LoadTeacherList only when the file's lstat data differs from the last read.
 * StoreTeacherList runs the same parse before anything is written.
 */
#include "TeacherList.h"

#include <gio/gio.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <utility>

#include "XmlText.h"

#include "QELStudentProtocol.h"
#include "QELTrace.h"

namespace StudentDaemon {

namespace P = QELStudentProtocol;

namespace {

// 262144 bytes; longer text is refused before libxml2 sees it.
constexpr gsize MAX_LIST_BYTES = 256 * 1024;
// Highest ConnectResult accepted; the range 0 to 10 is inclusive at both ends.
constexpr int LAST_CONNECTION_STATE = 10;

// present tells a missing attribute from an empty one, since both return "".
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
  // A Name of exactly P::MAX_NAME_BYTES bytes passes; one byte more fails the whole list.
  if (!present || entry.name.size() > P::MAX_NAME_BYTES) {
    error = "a Teacher without a Name, or with one that is too long";
    return false;
  }
  entry.address = Attribute(node, "Address", present);
  if (present) {
    GSocketConnectable* parsed = entry.address.size() <= P::MAX_NAME_BYTES
                                     ? g_network_address_parse(entry.address.c_str(), 1, nullptr)
                                     : nullptr;
    if (parsed == nullptr) {
      // At most 64 bytes of the address go into the message, however long it was.
      error = "Address '" + entry.address.substr(0, 64) + "' is not HOST:PORT";
      return false;
    }
    g_object_unref(parsed);
  }
  std::string result = Attribute(node, "ConnectResult", present);
  if (!present) {
    return true;
  }
  gint64 state = 0;
  // Base 10, 0 to 10: "11", "-1", "2x" and "" all fail. An absent attribute returned above, so
  // connectResult keeps its default of 2.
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
  // Cleared first, so nothing from an earlier call stays in the vector.
  entries.clear();
  if (xml.size() > MAX_LIST_BYTES) {
    error = "the teacher list is too long";
    return false;
  }
  // As the settings files are read: no entities, no DTD, no network, and an element with more
  // attributes than any of ours is refused before the parser meets it.
  LibQELData::XmlText::DocPtr doc = LibQELData::XmlText::Parse(xml, error);
  if (!doc) {
    return false;
  }
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr || !xmlStrEqual(root->name, BAD_CAST "TeacherInfo")) {
    error = "not a TeacherInfo document";
    return false;
  }
  // Text and comment nodes are skipped. Any other element, or a Teacher beyond P::MAX_TEACHERS,
  // fails the whole list.
  for (xmlNode* node = root->children; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) {
      continue;
    }
    if (!xmlStrEqual(node->name, BAD_CAST "Teacher") || entries.size() >= P::MAX_TEACHERS) {
      error = "unexpected element or too many teachers";
      return false;
    }
    TeacherEntry entry;
    if (!ReadEntry(node, entry, error)) {
      return false;
    }
    entries.push_back(entry);
  }
  return true;
}

bool LoadTeacherList(const std::string& path, std::vector<TeacherEntry>& entries,
                     std::string& error) {
  QEL_TRACE();
  entries.clear();
  // A missing file is an empty list and counts as success.
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    return true;
  }
  // The symlink test must come first: G_FILE_TEST_IS_REGULAR follows links, so a link to a regular
  // file would pass it.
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
  // The length is passed explicitly, so a NUL byte does not cut the text short before parsing.
  bool ok = ParseTeacherList(std::string(text, length), entries, error);
  g_free(text);
  return ok;
}

namespace {

// Device, inode, size and both nanosecond times must all match. Any difference counts as another
// file and forces a reread.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

bool TeacherListCache::Get(std::vector<TeacherEntry>& entries, std::string& error) {
  QEL_TRACE();
  struct stat now {};
  // A failed lstat becomes an all-zero stat. A file still missing then matches the last missing
  // one, and nothing is reread.
  if (lstat(m_strPath.c_str(), &now) != 0) {
    now = {};
  }
  // The first call always loads, whatever the stat says.
  if (!m_bRead || !SameFile(now, m_Seen)) {
    m_bRead = true;
    m_Seen = now;
    m_strError.clear();
    m_bOk = LoadTeacherList(m_strPath, m_Entries, m_strError);
  }
  // The caller gets a copy, so the cache cannot be changed through it.
  entries = m_Entries;
  error = m_strError;
  return m_bOk;
}

bool StoreTeacherList(const std::string& path, const std::string& xml, std::string& error) {
  QEL_TRACE();
  std::vector<TeacherEntry> entries;
  // The parse runs first so that text that would fail to load never reaches the file.
  if (!ParseTeacherList(xml, entries, error)) {
    return false;
  }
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
