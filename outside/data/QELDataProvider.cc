// Loading and saving shared by every settings class: the text is parsed and checked in memory
// (XmlText), the disk is touched only by SettingsFile, and each class fills or writes its own
// fields through ReadXml and WriteXml.
#include "QELDataProvider.h"

#include <libxml/tree.h>

#include "DaemonSave.h"
#include "LibQELDataCommon.h"
#include "QELLog.h"
#include "SettingsFile.h"
#include "XmlText.h"

namespace LibQELData {
namespace {

void LogFailure(const std::string& text) {
  CQELLog::WriteLine(text, QEL_LOG_FAILURE, "LibQELData", false);
}

}  // namespace

CQELDataProvider::~CQELDataProvider() = default;

// The base accepts any content; subclasses override this to bound their fields before a save.
int CQELDataProvider::CheckContent() const {
  return LIBQELDATA_SUCCESS;
}

int CQELDataProvider::LoadFromFile(const std::string& path) {
  std::string text;
  const int result = ReadFileText(path, text);
  if (result != LIBQELDATA_SUCCESS) {
    // A read failure also clears, so no values from an earlier load survive a failed one.
    Clear();
    return result;
  }
  return LoadFromDocument(text, path);
}

int CQELDataProvider::ReadFileText(const std::string& path, std::string& text) {
  text.clear();
  if (path.empty()) {
    LogFailure("LoadFromFile: empty path");
    return LIBQELDATA_INVALID_ARGS;
  }
  std::string error;
  // The same size bound is enforced by Save2String, so every document this class writes can be
  // read back.
  const int result = SettingsFile::Read(path, XmlText::kMaxDocumentBytes, text, error);
  if (result != LIBQELDATA_SUCCESS) {
    text.clear();
    LogFailure("LoadFromFile: " + error);
  }
  return result;
}

int CQELDataProvider::LoadFromFileText(const std::string& text, const std::string& path) {
  return LoadFromDocument(text, path);
}

int CQELDataProvider::LoadFromString(const std::string& xml) {
  return LoadFromDocument(xml, std::string("text for ") + RootName());
}

int CQELDataProvider::LoadFromDocument(const std::string& xml, const std::string& origin) {
  // Clearing first means ReadXml appends into empty lists, and a failed parse leaves the object
  // empty.
  Clear();
  std::string error;
  XmlText::DocPtr doc = XmlText::Parse(xml, error);
  if (!doc) {
    LogFailure("Cannot load " + origin + ": " + error);
    return LIBQELDATA_INVALID_ARGS;
  }
  xmlNode* root = xmlDocGetRootElement(doc.get());
  // The root must match the subclass's RootName; a <Favorite> text given to CLockScheduleData is
  // refused here.
  if (!xmlStrEqual(root->name, BAD_CAST RootName())) {
    LogFailure("Cannot load " + origin + ": root element is <" +
               reinterpret_cast<const char*>(root->name) + ">, not <" + RootName() + ">");
    return LIBQELDATA_INVALID_ARGS;
  }
  if (ReadXml(root) != LIBQELDATA_SUCCESS) {
    // ReadXml may have filled some fields before failing, so the partial result is dropped.
    Clear();
    LogFailure("Cannot load " + origin + ": a field is out of bounds");
    return LIBQELDATA_INVALID_ARGS;
  }
  return LIBQELDATA_SUCCESS;
}

int CQELDataProvider::Save2String(std::string& xml) {
  // Content is checked before any document is built, so out-of-range values never become text.
  if (CheckContent() != LIBQELDATA_SUCCESS) {
    LogFailure(std::string("Save2String: the ") + RootName() + " content is out of bounds");
    return LIBQELDATA_INVALID_ARGS;
  }
  XmlText::DocPtr doc = XmlText::NewDocument(RootName());
  if (!doc) {
    LogFailure("Save2String: cannot create a document");
    return LIBQELDATA_FAILURE;
  }
  WriteXml(xmlDocGetRootElement(doc.get()));
  std::string text;
  if (!XmlText::Serialize(doc.get(), text)) {
    LogFailure("Save2String: cannot serialise the document");
    return LIBQELDATA_FAILURE;
  }
  // A document larger than the read bound is refused here, because LoadFromFile would reject it.
  if (text.size() > XmlText::kMaxDocumentBytes) {
    LogFailure("Save2String: the document would be too large to load again");
    return LIBQELDATA_INVALID_ARGS;
  }
  // swap only on success, so xml is left unchanged on every failure.
  xml.swap(text);
  return LIBQELDATA_SUCCESS;
}

int CQELDataProvider::Save2File(const std::string& path) {
  std::string text;
  int result = Save2String(text);
  if (result != LIBQELDATA_SUCCESS) {
    LogFailure("Save2File: nothing written to " + path);
    return result;
  }
  std::string error;
  // The students' own files are root's: a student's save is stored by the daemon.
  const char* daemonMethod = DaemonSave::MethodFor(path);
  // The daemon is used only for its known files and only when this process cannot replace them;
  // root, or anyone who can write the folder, writes directly.
  if (daemonMethod != nullptr && !DaemonSave::CanReplace(path)) {
    result = DaemonSave::Send(daemonMethod, text, error);
  } else {
    result = SettingsFile::WriteAtomically(path, text, error);
  }
  // error is set on every failure of either path and is empty after a daemon save that succeeded.
  if (!error.empty()) {
    LogFailure("Save2File: " + error);
  }
  return result;
}

}  // namespace LibQELData
