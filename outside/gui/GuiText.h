// The library's own texts come from the "libQELGUI" catalogue. Write
// dgettext(GuiTextDomain(), "…") at each site, so xgettext finds the texts.
#pragma once

#include <string>

namespace LibQELGUI {

// Binds the text domain to LOCALEDIR with the codeset UTF-8 the first time, and returns its name.
const char* GuiTextDomain();

// Logs a failure of the library at level 2.
void LogGuiFailure(const std::string& text);

}  // namespace LibQELGUI
