// Test helper started without arguments: writes its pid to the file named by the environment
// variable QEL_TEST_MARKER and exits.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

int main() {
  const char* marker = std::getenv("QEL_TEST_MARKER");
  if (marker == nullptr) {
    return 2;
  }
  std::string temp = std::string(marker) + ".tmp";
  std::ofstream(temp) << getpid();
  return std::rename(temp.c_str(), marker) == 0 ? 0 : 1;
}
