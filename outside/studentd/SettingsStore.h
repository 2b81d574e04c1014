// The settings the daemon keeps in the configuration folder. Each text is parsed and checked with
// the data library's own classes; only a valid object is written, atomically, in the library's
// canonical form, so a bad text leaves the stored file as it was.
#pragma once

#include <string>

namespace StudentDaemon {

class SettingsStore {
 public:
  explicit SettingsStore(const std::string& configDir);

  // Each returns a protocol result: RESULT_OK, RESULT_INVALID or RESULT_STORE_FAILED.
  int SaveStudentInfo(const std::string& xml);
  int SaveTabNavPolicy(const std::string& xml);
  int SaveSchedule(const std::string& xml);
  int SaveSystemSetting(const std::string& xml);
  // The students' own settings, which any user may change.
  int SaveFavorite(const std::string& xml);
  int SaveTheme(const std::string& xml);

  // Removes the temporary files that saves killed midway left in the folder: the daemon's own,
  // and root's saves of the favorites and the look (no other daemon runs, so none of its own is
  // in progress). Returns how many went.
  int RemoveStaleTemporaries() const;

  // Both the student ID and the name are stored.
  bool IsStudentInfoComplete() const;
  // What the stored schedule says now (unlocked when it cannot be read).
  bool IsLockedNow() const;

 private:
  template <typename Data>
  int ParseAndStore(const std::string& xml, const std::string& fileName);
  template <typename Data>
  static bool IsAcceptable(Data& data);

  const std::string m_strConfigDir;
};

}  // namespace StudentDaemon
