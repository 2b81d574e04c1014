// The tool windows' look: the desktop theme under the Blue gtkrc, as each tool's start-up parses it.
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "gui_util.h"

void QelTest::LoadShippedLook() {
  QELFrame::UseDesktopTheme();
  QELFrame::ParseThemeResource(LibQELData::QEL_RESOURCE_THEME_PATH + "Blue" +
                               LibQELData::QEL_RESOURCE_FILE);
}
