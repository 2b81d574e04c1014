// No look before GTK starts: for the tests of the look itself, which parse what they check.
#include "gui_util.h"

void QelTest::LoadShippedLook() {}
