// libFuzzer harness of one settings loader of the data library (QEL_FUZZ_DATA names the class):
// any text must load or be refused without a crash, a leak or undefined behaviour, and whatever
// loads must save and load again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "LibQELData.h"

using namespace LibQELData;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  QEL_FUZZ_DATA first;
  if (first.LoadFromString(text) != 0) {
    return 0;
  }
  std::string saved;
  if (first.Save2String(saved) != 0) {
    return 0;  // valid to read, out of bounds to write
  }
  QEL_FUZZ_DATA second;
  std::string again;
  if (second.LoadFromString(saved) != 0 || second.Save2String(again) != 0 || again != saved) {
    std::abort();  // what the library wrote, it must read back unchanged
  }
  return 0;
}
