// The shell's look: the Blue gtkrc alone, as the shell's start-up parses it.
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "gui_util.h"

void QelTest::LoadShippedLook() {
  QELFrame::ParseThemeResource(LibQELData::QEL_RESOURCE_THEME_PATH + "Blue" +
                               LibQELData::QEL_RESOURCE_FILE);
}
