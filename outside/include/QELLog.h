// The suite's log: one line per call (time, pid, thread, level, tag, text), safe from any thread,
// size-bounded (a text or tag beyond 8 KiB is cut and marked "[...]"), and never a reason for a
// program to fail.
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

  // The file this process writes to: one file per program and user, in /var/log/QEL/ for root
  // and /var/log/QEL/users/ for everyone else.
  static std::string GetLogFilePath();
};

}  // namespace LibQELData
