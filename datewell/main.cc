#include "CalendarDialog.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"

int main() {
  // The calendar writes no trace lines: it keeps no log at all.
  return QELFrame::RunSingleInstance("", "", LibQELData::QEL_BIN_CALENDAR_LOCKFILE, [] {
    CalendarDialog dialog;
    dialog.Run();
  });
}
