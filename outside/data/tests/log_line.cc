// data_log_line TEXT: writes TEXT to its log at level 2 and prints the log file's path.
#include <cstdio>

#include "QELLog.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  LibQELData::CQELLog::WriteLine(argv[1], LibQELData::QEL_LOG_FAILURE, "", false);
  std::printf("%s\n", LibQELData::CQELLog::GetLogFilePath().c_str());
  return 0;
}
