// Text helpers of the programs that check typed text.
#pragma once

#include <string>

namespace QELFrame {

// Removes leading and trailing blanks (the character 0x20 only; tabs stay). A text of blanks only
// becomes empty.
void TrimSpace(std::string& text);

}  // namespace QELFrame
