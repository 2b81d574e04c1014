/*
 * A watch records a log file's size when it is built and later reads only the bytes past that
 * offset; HasLine scans those bytes line by line.
 */
#include "log_watch.h"

#include <unistd.h>

#include <sstream>

#include "QELLog.h"
#include "qel_test_util.h"

namespace QelTest {

LogWatch::LogWatch()
    : m_path(LibQELData::CQELLog::GetLogFilePath()), m_start(ReadFile(m_path).size()) {}

namespace {
// Every program's log lies in the same folder, named after the program and the user.
std::string ProgramLogPath(const std::string& program) {
  const std::string own = LibQELData::CQELLog::GetLogFilePath();
  // Keeps this process's log folder, including its trailing slash, and appends program.EUID.log;
  // for example program X at euid 1000 gives FOLDER/X.1000.log.
  return own.substr(0, own.rfind('/') + 1) + program + "." + std::to_string(geteuid()) + ".log";
}
}  // namespace

LogWatch::LogWatch(const std::string& program)
    : m_path(ProgramLogPath(program)), m_start(ReadFile(m_path).size()) {}

std::string LogWatch::Written() const {
  const std::string log = ReadFile(m_path);
  // A file now shorter than the start offset was truncated or replaced, so the whole file is
  // returned.
  return m_start <= log.size() ? log.substr(m_start) : log;
}

bool LogWatch::HasLine(const std::string& text, int level) const {
  std::istringstream lines(Written());
  // The trailing space keeps level=1 from matching a line at level=12.
  const std::string levelField = "level=" + std::to_string(level) + " ";
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(text) != std::string::npos && line.find(levelField) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace QelTest
