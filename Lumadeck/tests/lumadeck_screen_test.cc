// What the student sees after clicking a tab: every application button of that page at its
// full size, inside the window, and drawn on the screen (read back from the X server), on the
// first build and after a rebuild.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibQELDataCommon.h"
#include "LumadeckPageLayout.h"
#include "gui_util.h"
#include "lumadeck_shell_env.h"
#include "qel_test_util.h"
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
      for (int i = 0; i < count; ++i) {
        list.push_back({stem + std::to_string(i), "/opt/" + stem + std::to_string(i), icon});
      }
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

// A screen wider than the shell's 1024-px design: the page takes the width, with more buttons to a
// row, and keeps a margin to the screen's right and bottom edges.
TEST_F(ShellScreen, OnAWideScreenThePageUsesTheWidth) {
  LumadeckWindow& shell = MakeShell();
  ShowMaximised(shell);
  const int screenWidth = gdk_screen_width(), screenHeight = gdk_screen_height();
  ASSERT_GT(screenWidth, LumadeckPageLayout::kDesignWidth) << "the test desktop is wider";
  const int science = 3;
  GtkWidget* tab = GTK_WIDGET(shell.GetControl().GetButton(science));
  ASSERT_EQ("Science", LabelOf(tab));
  ASSERT_TRUE(QelTest::ClickOnScreen(tab));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return shell.GetCurButtonNum() == science; }));

  // Twelve buttons: the first row holds more than six, the rest wrap below it.
  std::vector<GdkRectangle> firstRow;
  int rowTop = -1, wrapped = 0;
  for (const Placed& placed : ApplicationButtons(shell, science)) {
    const QelTest::ScreenArea area = QelTest::ReadOnScreen(placed.button);
    ASSERT_TRUE(QelTest::LooksDrawn(area, kPageColour)) << placed.label << " "
                                                        << QelTest::Describe(area, kPageColour);
    if (rowTop < 0) {
      rowTop = area.rect.y;
    }
    if (area.rect.y == rowTop) {
      firstRow.push_back(area.rect);
    } else {
      EXPECT_GT(area.rect.y, rowTop + area.rect.height) << placed.label;
      ++wrapped;
    }
  }
  EXPECT_GT(firstRow.size(), 6u);
  EXPECT_EQ(12, static_cast<int>(firstRow.size()) + wrapped);

  // Right of the row's last button: the margin, and less than another button would need.
  const GdkRectangle& last = firstRow.back();
  const int gap = screenWidth - (last.x + last.width);
  EXPECT_GT(gap, 0);
  EXPECT_LT(gap, LumadeckPageLayout::kSideMargin + LumadeckPageLayout::kButtonWidth +
                     LumadeckPageLayout::kButtonSpacing);

  // The page's background stops short of the right and bottom edges.
  const int margin = LumadeckPageLayout::kEndMargin;
  const QelTest::ScreenArea page = QelTest::ReadOnScreen(shell.GetPageFixed()[science]);
  ASSERT_FALSE(page.Empty());
  EXPECT_EQ(kPageColour, QelTest::CommonColour(page));
  const QelTest::ScreenArea below =
      QelTest::ReadScreen({page.rect.x, screenHeight - margin + 2, page.rect.width, margin - 2});
  EXPECT_EQ(1.0, QelTest::ShareUnlike(below, kPageColour)) << QelTest::Describe(below, kPageColour);
  const QelTest::ScreenArea beside = QelTest::ReadScreen(
      {screenWidth - margin + 2, page.rect.y, margin - 2, screenHeight - page.rect.y});
  EXPECT_EQ(1.0, QelTest::ShareUnlike(beside, kPageColour))
      << QelTest::Describe(beside, kPageColour);
}

}  // namespace

namespace {

// The rough edges a student meets: cut names offered whole, arrows on the scroll buttons, the
// current tab in sight after a rebuild, and labels in line whatever size the icons are.
class ShellEdges : public ShellTest {
 protected:
  std::vector<Category> ManyCategories(int count) {
    std::vector<Category> categories;
    for (int i = 0; i < count; ++i) {
      categories.push_back({"Category " + std::to_string(i), "", {{"app", "/opt/app", ""}}});
    }
    return categories;
  }
};

TEST_F(ShellEdges, ACutNameIsOfferedWholeAsTooltip) {
  const std::string longName = "A very long application name that no button can hold";
  // Tab labels are cut too, at 16 characters.
  const std::string longCategory = "Extra category number 14";
  WriteLumadeckXml({{"Tools", "", {{longName, "/opt/long", ""}, {"Clock", "/opt/clock", ""}}},
                    {longCategory, "", {{"Clock", "/opt/clock", ""}}}});
  LumadeckWindow& shell = MakeShell();
  shell.LumadeckWindowShow();
  std::vector<Placed> buttons = ApplicationButtons(shell, 0);
  ASSERT_EQ(2u, buttons.size());
  ASSERT_TRUE(QelTest::WaitUntilViewable(buttons[0].button));
  const std::pair<GtkWidget*, std::string> expected[] = {
      {buttons[0].button, longName},
      {buttons[1].button, ""},
      {GTK_WIDGET(shell.GetControl().GetButton(0)), ""},
      {GTK_WIDGET(shell.GetControl().GetButton(1)), longCategory}};
  for (const auto& [button, whole] : expected) {
    SCOPED_TRACE(whole);
    gchar* tooltip = gtk_widget_get_tooltip_text(button);
    EXPECT_EQ(whole, tooltip ? tooltip : "");
    g_free(tooltip);
  }

  // The pointer resting on the button brings the tooltip onto the screen.
  const GdkRectangle rect = QelTest::ScreenRectOf(buttons[0].button);
  ASSERT_EQ(0, QelTest::RunCommand({"xdotool", "mousemove",
                                    std::to_string(rect.x + rect.width / 2),
                                    std::to_string(rect.y + rect.height / 2)}).status);
  GtkWidget* tip = nullptr;
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next) {
      if (std::string("gtk-tooltip") == gtk_widget_get_name(GTK_WIDGET(l->data)) &&
          gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
        tip = GTK_WIDGET(l->data);
      }
    }
    g_list_free(toplevels);
    return tip != nullptr;
  }));
  const QelTest::ScreenArea area = QelTest::ReadOnScreen(tip);
  EXPECT_GT(QelTest::DistinctColours(area), 2u) << QelTest::Describe(area);
  QelTest::ParkPointer();
}

TEST_F(ShellEdges, ScrollButtonsShowArrows) {
  WriteLumadeckXml(ManyCategories(25));
  LumadeckWindow& shell = MakeShell();
  shell.LumadeckWindowShow();
  ASSERT_TRUE(QelTest::WaitUntilViewable(shell.GetWindow()));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return shell.GetControl().IsNeedScroll() != 0; }));
  const std::pair<GtkWidget*, GtkArrowType> scrolls[] = {
      {shell.GetControl().GetUpScrollButton(), GTK_ARROW_UP},
      {shell.GetControl().GetDownScrollButton(), GTK_ARROW_DOWN}};
  for (const auto& [button, direction] : scrolls) {
    GtkWidget* arrow = gtk_bin_get_child(GTK_BIN(button));
    ASSERT_TRUE(GTK_IS_ARROW(arrow));
    GtkArrowType type;
    g_object_get(arrow, "arrow-type", &type, NULL);
    EXPECT_EQ(direction, type);
    const QelTest::ScreenArea area = QelTest::ReadOnScreen(arrow);
    ASSERT_FALSE(area.Empty());
    // The arrow's own colour against the button's face.
    EXPECT_GE(QelTest::DistinctColours(area), 2u) << QelTest::Describe(area);
    EXPECT_GT(QelTest::ShareUnlike(area, QelTest::CommonColour(area)), 0.05)
        << QelTest::Describe(area, QelTest::CommonColour(area));
  }
}

TEST_F(ShellEdges, TheCurrentTabStaysInSightAfterARebuild) {
  WriteLumadeckXml(ManyCategories(25));
  LumadeckWindow& shell = MakeShell();
  shell.LumadeckWindowShow();
  ASSERT_TRUE(QelTest::WaitUntilViewable(shell.GetWindow()));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return shell.GetControl().IsNeedScroll() != 0; }));
  // Scroll to the end with the arrow and pick the last category, as a student does.
  GtkWidget* down = shell.GetControl().GetDownScrollButton();
  // 25 tabs need fewer clicks than this; a button that never turns insensitive fails the test.
  for (int clicks = 0; gtk_widget_get_sensitive(down); ++clicks) {
    ASSERT_LT(clicks, 100) << "the down arrow stays sensitive";
    ASSERT_TRUE(QelTest::ClickOnScreen(down));
  }
  const int last = 24;
  ASSERT_TRUE(QelTest::ClickOnScreen(GTK_WIDGET(shell.GetControl().GetButton(last))));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return shell.GetCurButtonNum() == last; }));

  shell.ReInitGtkWidget();
  GtkWidget* current = GTK_WIDGET(shell.GetControl().GetButton(last));
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    QelTest::WaitForDrawing();
    return gtk_widget_get_visible(current) && QelTest::ScreenRectOf(current).height > 0;
  }));
  const QelTest::ScreenArea area = QelTest::ReadOnScreen(current);
  EXPECT_TRUE(QelTest::RectInside(area.rect, QelTest::ScreenRectOf(shell.GetWindow())));
  EXPECT_GT(QelTest::DistinctColours(area), 2u) << QelTest::Describe(area);
}

TEST_F(ShellEdges, LabelsLineUpWhateverTheIconSizes) {
  std::string big = m_iconDir + "/big.png";
  WriteIcon(big, 0x0000ff, 128);
  WriteLumadeckXml({{"Tools", Icon("small", 0xff0000),
                     {{"Small", "/opt/small", Icon("tiny", 0x00ff00)}, {"Large", "/opt/large", big}}},
                    {"Office", big, {}}});
  LumadeckWindow& shell = MakeShell();
  shell.LumadeckWindowShow();
  std::vector<Placed> buttons = ApplicationButtons(shell, 0);
  ASSERT_EQ(2u, buttons.size());
  ASSERT_TRUE(QelTest::WaitUntilViewable(buttons[0].button));
  auto labelTop = [](GtkWidget* button) {
    for (GtkWidget* w : QelTest::Descendants(button)) {
      if (GTK_IS_LABEL(w)) {
        return QelTest::ScreenRectOf(w).y;
      }
    }
    return -1;
  };
  EXPECT_EQ(labelTop(buttons[0].button), labelTop(buttons[1].button));
  auto labelLeft = [](GtkWidget* button) {
    for (GtkWidget* w : QelTest::Descendants(button)) {
      if (GTK_IS_LABEL(w)) {
        return QelTest::ScreenRectOf(w).x;
      }
    }
    return -1;
  };
  EXPECT_EQ(labelLeft(GTK_WIDGET(shell.GetControl().GetButton(0))) -
                QelTest::ScreenRectOf(GTK_WIDGET(shell.GetControl().GetButton(0))).x,
            labelLeft(GTK_WIDGET(shell.GetControl().GetButton(1))) -
                QelTest::ScreenRectOf(GTK_WIDGET(shell.GetControl().GetButton(1))).x);
}

}  // namespace

namespace {

// The chosen background fills the page, its shape kept: each corner of the page shows the
// picture's own corner, not a repeat of the picture (it was tiled, cut at the page's edges).
class ShellBackground : public ShellTest {};

TEST_F(ShellBackground, ThePictureIsScaledToFillThePage) {
  const guint32 topLeft = 0xd02020, topRight = 0x20b020, bottomLeft = 0x2040d0,
                bottomRight = 0xe0c020;
  const std::string path = m_iconDir + "/quarters.png";
  QelTest::MakeDirs(m_iconDir);
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1024, 768);
  const guint32 colours[2][2] = {{topLeft, topRight}, {bottomLeft, bottomRight}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      GdkPixbuf* quarter = gdk_pixbuf_new_subpixbuf(picture, column * 512, row * 384, 512, 384);
      gdk_pixbuf_fill(quarter, colours[row][column] << 8 | 0xff);
      g_object_unref(quarter);
    }
  }
  ASSERT_TRUE(gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, NULL));
  g_object_unref(picture);
  WriteThemeXml(path);
  WriteLumadeckXml({{"Empty", "", {}}});
  WriteFavoriteXml({});

  LumadeckWindow& shell = MakeShell();
  shell.LumadeckWindowShow();
  GtkWidget* page = shell.GetPageFixed()[0];
  QelTest::ScreenArea area;
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    QelTest::WaitForDrawing();
    area = QelTest::ReadOnScreen(page);
    return !area.Empty() && QelTest::ScreenRectOf(shell.GetWindow()).width == gdk_screen_width();
  }));
  area = QelTest::ReadOnScreen(page);
  ASSERT_GT(area.rect.height, 768) << "the page is taller than the picture";
  const struct {
    const char* corner;
    double x, y;
    guint32 colour;
  } corners[] = {{"top left", 0.1, 0.1, topLeft},
                 {"top right", 0.9, 0.1, topRight},
                 {"bottom left", 0.1, 0.9, bottomLeft},
                 {"bottom right", 0.9, 0.9, bottomRight}};
  for (const auto& c : corners) {
    SCOPED_TRACE(c.corner);
    const GdkRectangle spot{area.rect.x + static_cast<int>(area.rect.width * c.x) - 8,
                            area.rect.y + static_cast<int>(area.rect.height * c.y) - 8, 16, 16};
    const QelTest::ScreenArea seen = QelTest::ReadScreen(spot);
    EXPECT_EQ(0.0, QelTest::ShareUnlike(seen, c.colour)) << QelTest::Describe(seen, c.colour);
  }
}

}  // namespace

namespace {

// After a rebuild the student sees what a fresh start with the same settings shows, pixel for
// pixel: the tabs in the same order with the same pictures, the same current tab (the index
// that was current before), and the same page.
class ShellRebuildScreen : public ShellTest {
 protected:
  // The window as the X server shows it, once the window manager has maximised it.
  QelTest::ScreenArea Seen(LumadeckWindow& shell) {
    shell.LumadeckWindowShow();
    GdkRectangle rect{};
    EXPECT_TRUE(QelTest::PumpUntil([&] {
      QelTest::WaitForDrawing();
      rect = QelTest::ScreenRectOf(shell.GetWindow());
      return rect.width == gdk_screen_width();
    }));
    QelTest::WaitForDrawing();
    return QelTest::ReadScreen(rect);
  }

  // For a failure: the area as a PNG, kept for a person to compare.
  void Save(const QelTest::ScreenArea& area, const std::string& path) {
    GdkPixbuf* picture =
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, area.rect.width, area.rect.height);
    guchar* pixels = gdk_pixbuf_get_pixels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    for (int y = 0; y < area.rect.height; ++y) {
      for (int x = 0; x < area.rect.width; ++x) {
        guchar* p = pixels + y * stride + x * 3;
        p[0] = area.At(x, y) >> 16 & 0xff;
        p[1] = area.At(x, y) >> 8 & 0xff;
        p[2] = area.At(x, y) & 0xff;
      }
    }
    gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, NULL);
    g_object_unref(picture);
  }

  static std::string Difference(const QelTest::ScreenArea& a, const QelTest::ScreenArea& b) {
    if (a.rect.width != b.rect.width || a.rect.height != b.rect.height) {
      return "other sizes";
    }
    size_t differing = 0;
    std::string first;
    for (int y = 0; y < a.rect.height; ++y) {
      for (int x = 0; x < a.rect.width; ++x) {
        if (a.At(x, y) == b.At(x, y)) {
          continue;
        }
        if (differing++ == 0) {
          first = " first at " + std::to_string(x) + "," + std::to_string(y);
        }
      }
    }
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ," + first;
  }
};

TEST_F(ShellRebuildScreen, ARebuildShowsWhatAFreshStartShows) {
  const std::string background = m_iconDir + "/page.png";
  WriteIcon(background, kPageColour, 32);
  WriteThemeXml(background);
  const std::string shared = Icon("shared", 0xe0a030);
  const std::string tools = Icon("tools", 0x30a0e0);
  auto apps = [&](const std::string& stem, int count, const std::string& icon) {
    std::vector<App> list;
    for (int i = 0; i < count; ++i) {
      list.push_back({stem + std::to_string(i), "/opt/" + stem + std::to_string(i), icon});
    }
    return list;
  };
  WriteLumadeckXml({{"Tools", tools, apps("tool", 2, tools)},
                    {"Office", shared, apps("office", 7, shared)},
                    {"Internet", "", apps("web", 3, shared)},
                    {"Games", "", apps("game", 1, "")}});
  WriteFavoriteXml({{"office0", "/opt/office0", shared}, {"tool1", "/opt/tool1", tools}});
  LumadeckWindow& shell = MakeShell();
  gtk_button_clicked(shell.GetControl().GetButton(3));
  gtk_button_clicked(shell.GetControl().GetButton(1));
  const QelTest::ScreenArea before = Seen(shell);

  // Categories moved, changed, added and removed; the favorites changed; a picture file
  // changed in place.
  std::vector<App> office = apps("office", 7, shared);
  office[2].name = "Spreadsheet";
  WriteLumadeckXml({{"Tools", tools, apps("tool", 2, tools)},
                    {"Internet", "", apps("web", 3, shared)},
                    {"Office", shared, office},
                    {"Science", tools, apps("science", 9, tools)}});
  WriteFavoriteXml({{"tool1", "/opt/tool1", tools}, {"web2", "/opt/web2", shared}});
  WriteIcon(shared, 0x40c040);
  shell.ReInitGtkWidget();
  ASSERT_EQ(1, shell.GetCurButtonNum());
  const QelTest::ScreenArea rebuilt = Seen(shell);
  ASSERT_FALSE(rebuilt.Empty());
  EXPECT_NE("", Difference(before, rebuilt)) << "the change shows";
  for (const Placed& placed : ApplicationButtons(shell, 1)) {
    EXPECT_TRUE(QelTest::LooksDrawn(QelTest::ReadOnScreen(placed.button), kPageColour))
        << placed.label;
  }
  // Science took the frame of the Games page shown before, and grew from one button to nine:
  // a click on its tab draws every one of them.
  GtkWidget* science = GTK_WIDGET(shell.GetControl().GetButton(3));
  ASSERT_EQ("Science", LabelOf(science));
  ASSERT_TRUE(QelTest::ClickOnScreen(science));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return shell.GetCurButtonNum() == 3; }));
  QelTest::WaitForDrawing();
  const std::vector<Placed> sciencePage = ApplicationButtons(shell, 3);
  ASSERT_EQ(9u, sciencePage.size());
  for (const Placed& placed : sciencePage) {
    EXPECT_TRUE(QelTest::LooksDrawn(QelTest::ReadOnScreen(placed.button), kPageColour))
        << placed.label;
  }
  // Where it was when the rebuilt window was read, off every tab.
  QelTest::ParkPointer();

  // A fresh start, the same tab clicked as the rebuild keeps it current.
  DeleteShell();
  LumadeckWindow& fresh = MakeShell();
  gtk_button_clicked(fresh.GetControl().GetButton(1));
  const QelTest::ScreenArea started = Seen(fresh);
  const std::string difference = Difference(started, rebuilt);
  std::string kept;
  if (!difference.empty()) {
    kept = QelTest::MakeTempDir("lumadeck-rebuild-screen");
    Save(rebuilt, kept + "/after-rebuild.png");
    Save(started, kept + "/fresh-start.png");
  }
  EXPECT_EQ("", difference) << "both pictures are in " << kept;
}

// A picture rewritten in place with its size and times kept (only its change time moves) shows
// anew after a rebuild, as after a fresh start; the rebuild does not read a file whose identity
// is unchanged, so the change time must give it away.
TEST_F(ShellRebuildScreen, ARebuildSeesFilesChangedWithTheirSizeAndTimesKept) {
  // Pictures of one byte count: a 48x48 PPM of one colour.
  auto picture = [](guint32 rgb) {
    std::string pixels;
    for (int i = 0; i < 48 * 48; ++i) {
      pixels += {static_cast<char>(rgb >> 16 & 0xff), static_cast<char>(rgb >> 8 & 0xff),
                 static_cast<char>(rgb & 0xff)};
    }
    return "P6\n48 48\n255\n" + pixels;
  };
  const std::string icon = m_iconDir + "/rewritten.ppm";
  QelTest::WriteFile(icon, picture(0xe0a030));
  WriteLumadeckXml({{"Tools", icon, {{"tool", "/opt/tool", icon}}}});
  WriteFavoriteXml({{"tool", "/opt/tool", icon}});
  // Past the time within which a change could hide in the file system's time resolution.
  g_usleep(2500 * 1000);
  LumadeckWindow& shell = MakeShell();
  const QelTest::ScreenArea before = Seen(shell);

  QelTest::RewriteInPlace(icon, picture(0x30a0e0));
  shell.ReInitGtkWidget();
  const QelTest::ScreenArea rebuilt = Seen(shell);
  ASSERT_FALSE(rebuilt.Empty());
  EXPECT_NE("", Difference(before, rebuilt)) << "the new picture shows";

  DeleteShell();
  LumadeckWindow& fresh = MakeShell();
  EXPECT_EQ("", Difference(Seen(fresh), rebuilt));
}

}  // namespace
