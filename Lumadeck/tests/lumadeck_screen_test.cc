// What the student sees after clicking a tab: every application button of that page at its
// full size, inside the window, and drawn on the screen (read back from the X server), on the
// first build and after a rebuild.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibQELDataCommon.h"
#include "gui_util.h"
#include "lumadeck_shell_env.h"
#include "screen_probe.h"

using namespace LumadeckTest;

namespace {

// A page background no button of the default look is drawn in.
const guint32 kPageColour = 0x2050c0;

class ShellScreen : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    const std::string background = m_iconDir + "/page.png";
    WriteIcon(background, kPageColour, 32);
    WriteThemeXml(background);
    const std::string icon = Icon("app", 0xe0a030);
    auto apps = [&](const std::string& stem, int count) {
      std::vector<App> list;
      for (int i = 0; i < count; ++i)
        list.push_back({stem + std::to_string(i), "/opt/" + stem + std::to_string(i), icon});
      return list;
    };
    // Tools first, as in the demo: the other pages have never been shown before their click.
    WriteLumadeckXml({{"Tools", "", apps("tool", 2)},
                      {"Office", "", apps("office", 7)},
                      {"Internet", "", apps("web", 3)},
                      {"Science", "", apps("science", 12)},
                      {"Games", "", apps("game", 1)}});
    WriteFavoriteXml({{"science3", "/opt/science3", ""}, {"office0", "/opt/office0", ""}});
  }

  // Shows the shell and waits until the window manager has maximised it; returns its place.
  GdkRectangle ShowMaximised(LumadeckWindow& shell) {
    shell.LumadeckWindowShow();
    GdkRectangle windowRect{};
    EXPECT_TRUE(QelTest::PumpUntil([&] {
      QelTest::WaitForDrawing();
      windowRect = QelTest::ScreenRectOf(shell.GetWindow());
      return windowRect.width == gdk_screen_width();
    }));
    return windowRect;
  }

  // Clicks every tab in turn with the real pointer and checks the buttons of its page.
  void ExpectEveryPageDrawn(LumadeckWindow& shell, const GdkRectangle& windowRect) {
    const int tabs = shell.GetControl().ButtonCount();
    ASSERT_EQ(6, tabs);
    for (int tab = 0; tab < tabs; ++tab) {
      GtkWidget* tabButton = GTK_WIDGET(shell.GetControl().GetButton(tab));
      SCOPED_TRACE("tab " + LabelOf(tabButton));
      ASSERT_TRUE(QelTest::ClickOnScreen(tabButton));
      ASSERT_TRUE(QelTest::PumpUntil([&] { return shell.GetCurButtonNum() == tab; }));
      const std::vector<Placed> buttons = ApplicationButtons(shell, tab);
      ASSERT_FALSE(buttons.empty());
      for (const Placed& placed : buttons) {
        SCOPED_TRACE("button " + placed.label);
        const QelTest::ScreenArea area = QelTest::ReadOnScreen(placed.button);
        EXPECT_EQ(107, area.rect.width);
        EXPECT_EQ(108, area.rect.height);
        EXPECT_TRUE(QelTest::RectInside(area.rect, windowRect)) << QelTest::Describe(area);
        EXPECT_TRUE(QelTest::LooksDrawn(area, kPageColour))
            << QelTest::Describe(area, kPageColour);
      }
    }
  }
};

TEST_F(ShellScreen, EveryPageIsDrawnOnItsFirstClick) {
  LumadeckWindow& shell = MakeShell();
  ExpectEveryPageDrawn(shell, ShowMaximised(shell));
}

TEST_F(ShellScreen, EveryPageIsDrawnOnItsFirstClickAfterARebuild) {
  LumadeckWindow& shell = MakeShell();
  const GdkRectangle windowRect = ShowMaximised(shell);
  shell.ReInitGtkWidget();
  ExpectEveryPageDrawn(shell, windowRect);
}

// The probe itself: the empty page around the grid reads as background, not as drawn.
TEST_F(ShellScreen, TheEmptyPageReadsAsBackground) {
  LumadeckWindow& shell = MakeShell();
  ShowMaximised(shell);
  GtkWidget* fixed = shell.GetPageFixed()[0];
  const QelTest::ScreenArea page = QelTest::ReadOnScreen(fixed);
  ASSERT_FALSE(page.Empty());
  // Right of and below the two buttons of the first page: nothing there but the background.
  const GdkRectangle emptyStrip{page.rect.x + 400, page.rect.y + 150, 100, 100};
  const QelTest::ScreenArea strip = QelTest::ReadScreen(emptyStrip);
  EXPECT_FALSE(QelTest::LooksDrawn(strip, kPageColour)) << QelTest::Describe(strip, kPageColour);
  EXPECT_EQ(kPageColour, QelTest::CommonColour(strip));
}

}  // namespace
