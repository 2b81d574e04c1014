// libFuzzer harness of the daemon's teacher list parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TeacherList.h"

// Hands the raw bytes, embedded zero bytes included, to ParseTeacherList and ignores the entries
// and the error text. Only a crash or a sanitizer finding counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<StudentDaemon::TeacherEntry> entries;
  std::string error;
  StudentDaemon::ParseTeacherList(std::string(reinterpret_cast<const char*>(data), size), entries,
                                  error);
  return 0;
}
