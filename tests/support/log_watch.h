// What this process, or another program of the suite run by the same user, wrote to its log
// while a test ran.
#pragma once

#include <string>

namespace QelTest {

class LogWatch {
 public:
  LogWatch();
  // The log of another program (its program name, as "Lumadeck") of this user.
  explicit LogWatch(const std::string& program);

  // The lines written since the watch began; the whole file when it was rotated meanwhile.
  std::string Written() const;
  // Whether a line written since holds text and was written at level.
  bool HasLine(const std::string& text, int level) const;

 private:
  std::string m_path;
  size_t m_start;
};

}  // namespace QelTest
