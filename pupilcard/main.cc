/*
 * Runs a single instance guarded by the student-info lock file; the lambda builds and initializes
 * the window, ends on termination signals, shows it until its main loop ends, then forgets it.
 */
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "StudentInitialInformationWindow.h"

int main() {
  return QELFrame::RunSingleInstance(
      "StudentInitialInformation", " ", LibQELData::QEL_BIN_STUDENT_INFO_LOCKFILE, [] {
        StudentInitialInformationWindow window;
        window.StudentInitialInformationWindowInit();
        QELFrame::EndOnTerminateSignals();
        QELFrame::SetMainWindow(window.GetWindow());
        window.StudentInitialInformationWindowShow();
        window.StudentInitialInformationWindowClose();
      });
}
