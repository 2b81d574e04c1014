// The library's own texts come from the "libQELData" catalogue: call BindTextDomainOnce before
// dgettext(QEL_LIB_DATA.c_str(), "…"), written out at each site so xgettext finds the texts.
#pragma once

namespace LibQELData {

// Binds the library's text domain to LOCALEDIR with the codeset UTF-8, the first time only.
void BindTextDomainOnce();

}  // namespace LibQELData
