// The suite's log: one line per call (time, pid, thread, level, tag, text), safe from any thread,
// size-bounded (a text or tag beyond 8 KiB is cut and marked "[...]"; a file over 4 MiB is
// compressed into NAME.1.gz, older generations move up, at most 8 MiB of them are kept), and
// never a reason for a program to fail.
#pragma once

#include <string>

namespace LibQELData {

enum LOGLEVEL {
  QEL_LOG_TRACE = 0,    // method entry and exit, event lines
  QEL_LOG_INFO = 1,
  QEL_LOG_FAILURE = 2,  // failures and anomalies
};

class CQELLog {
 public:
  // flag is accepted for callers that pass it; the suite always passes false.
  static void WriteLine(std::string text, LOGLEVEL level, std::string tag, bool flag);

  // The file this process writes to: PROGRAM.UID.log, in /var/log/QEL/ for root; for everyone
  // else in a folder of the user's own: ~/.local/state/QEL/, else the runtime folder
  // (/run/user/UID/QEL/), else /tmp/QEL-UID/. "" when there is no such folder.
  static std::string GetLogFilePath();
};

}  // namespace LibQELData
