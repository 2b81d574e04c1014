/*
 * Puts the USBStorageenabled setting into effect by writing or deleting one polkit rule file in
 * the rules folder given to the constructor. Apply deletes the file when storage is allowed;
 * otherwise it makes the folder and writes the rule atomically. ApplyStored reads the machine
 * settings file and passes its value to Apply. Every failure writes a level-2 line and returns
 * false.
 */
#include "UsbStorageRule.h"

#include <errno.h>
#include <glib/gstdio.h>
#include <string.h>
#include <sys/stat.h>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELTrace.h"
#include "SettingsFile.h"

namespace StudentDaemon {

using namespace LibQELData;

namespace {

// polkit asks the rules in file-name order; 50 comes before the distribution's defaults (which
// use higher numbers in /usr/share), so this answer wins for the students.
const char* const kRule =
    "// Written by qel-studentd while the machine setting USBStorageenabled is 0, removed at 1:\n"
    "// no user but root may mount, unlock, open or set up drives through udisks2.\n"
    "polkit.addRule(function(action, subject) {\n"
    "    if (action.id.indexOf(\"org.freedesktop.udisks2.\") == 0 && subject.user != \"root\") {\n"
    "        return polkit.Result.NO;\n"
    "    }\n"
    "});\n";

void LogFailure(const std::string& what) {
  CQELLog::WriteLine("qel-studentd: USB storage rule: " + what, QEL_LOG_FAILURE, "", false);
}

}  // namespace

UsbStorageRule::UsbStorageRule(const std::string& rulesDir) : m_strRulesDir(rulesDir) {
  QEL_TRACE();
}

std::string UsbStorageRule::Path() const { return m_strRulesDir + kFileName; }

// Removing the rule succeeds when the file is already gone (ENOENT). Any other unlink error leaves
// the rule in place and returns false.
bool UsbStorageRule::Apply(bool usbStorageEnabled) const {
  QEL_TRACE();
  const std::string path = Path();
  if (usbStorageEnabled) {
    if (g_unlink(path.c_str()) != 0 && errno != ENOENT) {
      LogFailure("cannot remove " + path + ": " + strerror(errno));
      return false;
    }
    CQELLog::WriteLine("qel-studentd: USB storage allowed (no rule " + path + ")", QEL_LOG_INFO,
                       "", false);
    return true;
  }
  // polkit's folder is missing until polkit is installed; it reads the rule once it is.
  if (g_mkdir_with_parents(m_strRulesDir.c_str(), 0755) != 0) {
    LogFailure("cannot make " + m_strRulesDir + ": " + strerror(errno));
    return false;
  }
  std::string error;
  if (SettingsFile::WriteAtomically(path, kRule, error) != LIBQELDATA_SUCCESS) {
    LogFailure("cannot write " + path + ": " + error);
    return false;
  }
  CQELLog::WriteLine("qel-studentd: USB storage refused to users (rule " + path + ")",
                     QEL_LOG_INFO, "", false);
  return true;
}

bool UsbStorageRule::ApplyStored(const std::string& settingsFile) const {
  QEL_TRACE();
  CQELSystemSettingData settings;
  if (settings.LoadFromFile(settingsFile) != LIBQELDATA_SUCCESS) {
    LogFailure("cannot read " + settingsFile + "; the rule stays as it is");
    return false;
  }
  // Any nonzero value allows storage; only 0 writes the rule.
  return Apply(settings.GetUSBStorageenabled() != 0);
}

}  // namespace StudentDaemon
