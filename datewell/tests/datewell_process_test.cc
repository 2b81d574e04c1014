// Datewell as a user starts it: the installed program under the real X server and window manager.
#include <gtest/gtest.h>

#include "LibQELDataCommon.h"
#include "gui_util.h"

namespace {

using QelTest::ChildProcess;
using QelTest::FindWindowsByWmClass;
using QelTest::Millis;
using QelTest::WaitUntil;

const std::string kDatewell = LibQELData::QEL_BIN_PATH + LibQELData::QEL_BIN_CALENDAR;

TEST(DatewellProcess, SecondStartEndsAtOnceAndLeavesOneCalendar) {
  ChildProcess first({kDatewell});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(WaitUntil([] { return FindWindowsByWmClass("Calendar", "QEL").size() == 1; }))
      << "the first Datewell never showed its calendar";

  ChildProcess second({kDatewell});
  ASSERT_TRUE(second.Wait(Millis(10000))) << "the second Datewell did not end";
  EXPECT_EQ(second.ExitCode(), 0);

  EXPECT_TRUE(first.Running());
  EXPECT_EQ(FindWindowsByWmClass("Calendar", "QEL").size(), 1u);
}

TEST(DatewellProcess, WindowManagerCloseEndsTheProgram) {
  ChildProcess datewell({kDatewell});
  std::vector<std::string> windows;
  ASSERT_TRUE(WaitUntil([&] {
    windows = FindWindowsByWmClass("Calendar", "QEL");
    return windows.size() == 1;
  }));
  // Ask the window manager to close it, as Alt+F4 or the title bar's close button do.
  ASSERT_TRUE(QelTest::FocusWindow(windows[0]));
  QelTest::RunCommand({"xdotool", "key", "alt+F4"});
  ASSERT_TRUE(datewell.Wait(Millis(10000))) << "Datewell kept running after a close request";
  EXPECT_EQ(datewell.ExitCode(), 0);
}

}  // namespace
