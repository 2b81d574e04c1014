// Base of every settings object stored as an XML file in the configuration folder.
#pragma once

#include <string>

struct _xmlNode;  // libxml2

namespace LibQELData {

class CQELDataProvider {
 public:
  CQELDataProvider() = default;
  CQELDataProvider(const CQELDataProvider&) = delete;
  CQELDataProvider& operator=(const CQELDataProvider&) = delete;
  virtual ~CQELDataProvider();

  // Replaces the object's content with the file's. Non-zero for a missing, unreadable, oversized
  // or malformed file; the object is then empty.
  virtual int LoadFromFile(const std::string& path);
  // Writes the object atomically: a crash leaves the old file or the new one, never half of one.
  // A symlink at path is replaced, never followed, unless only root could have placed it (owned
  // by root, in a folder of root's that nobody else may write): then its target is replaced.
  // The favorites and the look under CONFIG_FILE_DIR are root's: a caller who cannot replace
  // them sends the text to the student daemon, which checks and stores it.
  // Non-zero when the content is out of bounds or the file could not be written; the previous
  // file is then untouched.
  virtual int Save2File(const std::string& path);
  // The object's XML text, as LoadFromString and LoadFromFile read it.
  virtual int Save2String(std::string& xml);
  // Same contract as LoadFromFile, from text (what the daemon receives).
  virtual int LoadFromString(const std::string& xml);
  // LoadFromFile in two steps, for a caller that reads a file again and again and parses it only
  // when its text changed (the shell's rebuilds): ReadFileText reads what LoadFromFile would
  // (non-zero, logged, for a missing, unreadable or oversized file), LoadFromFileText parses it
  // with path named in the log.
  static int ReadFileText(const std::string& path, std::string& text);
  int LoadFromFileText(const std::string& text, const std::string& path);

  // Empties the object.
  virtual void Clear() = 0;

 protected:
  // Name of the document's root element.
  virtual const char* RootName() const = 0;
  // Fills the object from the root element ; non-zero rejects the document.
  virtual int ReadXml(_xmlNode* root) = 0;
  // Adds the object's content under the root element.
  virtual void WriteXml(_xmlNode* root) const = 0;

 private:
  // 0 when every field is within the bounds that loading accepts, so that nothing is written
  // that could not be read back; checked before any text is produced.
  virtual int CheckContent() const;
  // Fills the object from a parsed document; on any rejection the object is left empty.
  int LoadFromDocument(const std::string& xml, const std::string& origin);
};

}  // namespace LibQELData
