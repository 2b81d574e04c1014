// Process tools shared by the programs: single-instance locks, file tests, input checks,
// notification balloons and program start-up.
#pragma once

#include <string>

namespace LibQELData {

class CQELDataTools {
 public:
  // Non-zero when this process now holds the lock on path; 0 when another process holds it or
  // the lock file cannot be used (a symlink or anything but a regular file is never followed).
  // The lock lasts until the process ends.
  static int GetLock(std::string path);

  // 1 when path exists (file or folder), else 0.
  static int FileExist(std::string path);

  // 0 when text is acceptable as an ID, a name or a setting value. Otherwise a negative code
  // with message set to a translated sentence for the user:
  //   -2  the text is longer than 64 characters;
  //   -3  the text is not valid UTF-8 or holds a control character or one of < > & " / \.
  static int IsInputValid(const std::string& text, std::string& message);

  // Shows a notification balloon. Safe from any thread. On failure returns non-zero and sets
  // error to a description.
  static int PopupBalloon(const std::string& title, const std::string& text, std::string& error);

  // Runs the program (no shell, no arguments) and returns when it has ended: its exit status,
  // 128 + the signal number when a signal ended it, or -1 when it could not be started.
  static int StartupProgramBlocked(const std::string& path);

  // Starts the program (no shell, no arguments) and returns at once: 0 when started, else -1.
  // The child is never left as a zombie.
  static int StartupProgramAsynchronism(const std::string& path);
};

}  // namespace LibQELData
