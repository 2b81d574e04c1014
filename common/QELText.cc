/*
 * Trims blanks at both ends of a text, in place.
 */
#include "QELText.h"

namespace QELFrame {

void TrimSpace(std::string& text) {
  const std::string::size_type first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  // The tail goes first, so first still indexes the start.
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
}

}  // namespace QELFrame
