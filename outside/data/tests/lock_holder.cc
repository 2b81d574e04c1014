// Test helper: takes the lock on argv[1], writes "1" (held) or "0" to the file argv[2] and then
// waits until it is killed.
#include <fstream>

#include <unistd.h>

#include "QELDataTools.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  int held = LibQELData::CQELDataTools::GetLock(argv[1]);
  {
    std::ofstream(std::string(argv[2]) + ".tmp") << (held ? "1" : "0");
  }
  rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]);
  for (;;) {
    pause();
  }
}
