// The machine setting USBStorageenabled made real: while it is 0, a polkit rule refuses every
// user but root the actions of udisks2, the service through which a desktop user mounts, unlocks
// or opens a removable drive; at 1 the rule is gone. Raw drives are root's and group disk's
// already, so without udisks2 a student has no way to a USB stick.
#pragma once

#include <string>

namespace StudentDaemon {

class UsbStorageRule {
 public:
  // rulesDir: polkit's rules folder, with a trailing '/'.
  explicit UsbStorageRule(const std::string& rulesDir);

  // Writes or removes the rule; false (with a level-2 line) when that failed.
  bool Apply(bool usbStorageEnabled) const;
  // Applies what the stored machine settings file says; a file that cannot be read changes
  // nothing (level-2 line).
  bool ApplyStored(const std::string& settingsFile) const;

  std::string Path() const;
  static constexpr const char* kFileName = "50-qelvane-usb-storage.rules";

 private:
  const std::string m_strRulesDir;
};

}  // namespace StudentDaemon
