// Runs a fuzz harness over saved inputs (the crashes it once found and its seeds), so every
// build checks them again without libFuzzer: fuzz_replay_NAME FOLDER...
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    DIR* dir = opendir(argv[i]);
    if (dir == nullptr) {
      continue;  // no regressions yet
    }
    while (struct dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') {
        continue;
      }
      const std::string path = std::string(argv[i]) + "/" + entry->d_name;
      std::ifstream in(path, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      const std::string bytes = content.str();
      std::printf("%s\n", path.c_str());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
    closedir(dir);
  }
  std::printf("%d inputs replayed\n", inputs);
  return 0;
}
