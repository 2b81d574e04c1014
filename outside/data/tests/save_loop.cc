// Test helper: saves two different shell settings alternately to argv[1] for ever; after the
// first successful save it creates the file argv[2]. The test kills it at a random point.
#include <fstream>

#include "settings_samples.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  auto first = DataTest::SampleLumadeck(6, 300, "first");
  auto second = DataTest::SampleLumadeck(6, 300, "second");
  for (long i = 0;; ++i) {
    if ((i % 2 == 0 ? first : second)->Save2File(argv[1]) != 0) {
      return 1;
    }
    if (i == 0) {
      std::ofstream(argv[2]) << "ready";
    }
  }
}
