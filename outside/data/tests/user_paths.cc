// data_user_paths LOCK TEXT READY: takes the lock LOCK names, writes TEXT to its log, then writes
// "HELD LOCKFILE LOGFILE" to the file READY (HELD is 1 or 0). While it holds the lock it waits
// until it is killed; otherwise it ends.
#include <unistd.h>

#include <fstream>

#include "QELDataTools.h"
#include "QELLog.h"
#include "SingleInstanceLock.h"

using namespace LibQELData;

int main(int argc, char** argv) {
  if (argc != 4) {
    return 2;
  }
  const int held = CQELDataTools::GetLock(argv[1]);
  CQELLog::WriteLine(argv[2], QEL_LOG_INFO, "UserPaths", false);
  const std::string ready = argv[3];
  {
    std::ofstream out(ready + ".tmp");
    out << (held ? 1 : 0) << " " << UserLockFile(argv[1]) << " " << CQELLog::GetLogFilePath();
  }
  if (rename((ready + ".tmp").c_str(), ready.c_str()) != 0) {
    return 1;
  }
  if (!held) {
    return 0;
  }
  for (;;) {
    pause();
  }
}
