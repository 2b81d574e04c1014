// The tab column in a real window: which buttons are visible and which scroll buttons are
// sensitive once GTK has settled the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LumadeckControl.h"
#include "gui_util.h"
#include "screen_probe.h"

namespace {

// The shell's final sizes: scroll areas 25 + 2 x 5 high, buttons 50 high with spacing 8.
const int kArea = 35;
const int kButton = 50;
const int kSpacing = 8;

// Owns a toplevel window with the control's top widget in it. Sizes are set only after Create has
// built the widgets. The destructor destroys the control first, then the window.
class ColumnWindow {
 public:
  // Button height can differ per case, for example 150 for a button taller than the box. Width and
  // spacing stay fixed.
  explicit ColumnWindow(int buttonHeight = kButton) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* top = m_control.Create();
    gtk_container_add(GTK_CONTAINER(m_window), top);
    // These scroll sizes must agree with kArea, because Settle adds 2 × kArea to the box height
    // whenever the control scrolls.
    m_control.SetScrollButtonSize(40, 25, 5);
    m_control.SetButtonSize(215, buttonHeight, kSpacing);
  }
  ~ColumnWindow() {
    m_control.Destroy();
    gtk_widget_destroy(m_window);
  }

  void AddButtons(int count) {
    for (int i = 0; i < count; ++i) {
      // Each label is the button's index, so indexes from VisibleButtons line up with Range
      // values.
      m_control.AddButton(GTK_BUTTON(gtk_button_new_with_label(std::to_string(i).c_str())));
    }
  }

  // Shows (or resizes) the window to the given column height and waits until the layout has
  // settled: the column has that height and the button box fills what the scroll areas leave.
  ::testing::AssertionResult Settle(int columnHeight) {
    // Only the height varies between cases. The width of 250 just has to hold the 215-wide
    // buttons.
    gtk_window_resize(GTK_WINDOW(m_window), 250, columnHeight);
    gtk_widget_show(m_window);
    // Placed by the window manager first, so no late configure changes the size afterwards.
    if (!QelTest::WaitUntilViewable(m_window)) {
      return ::testing::AssertionFailure() << "the window never came on the screen";
    }
    GtkWidget* top = m_control.GetControl();
    // Settled means the column has the requested height and the box plus both scroll areas (when
    // scrolling) fills it. Example: twelve buttons at 670 give a box of 670 − 70 = 600.
    bool settled = QelTest::PumpUntil([&] {
      GtkAllocation column;
      gtk_widget_get_allocation(top, &column);
      const int areas = m_control.IsNeedScroll() ? 2 * kArea : 0;
      return column.height == columnHeight &&
             m_control.GetAllocateHeight() + areas == columnHeight;
    });
    // Drains events still queued after the condition first holds, so checks that follow see the
    // finished state.
    QelTest::PumpPending();
    if (!settled) {
      return ::testing::AssertionFailure()
             << "layout did not settle: box " << m_control.GetAllocateHeight();
    }
    return ::testing::AssertionSuccess();
  }

  // Lists, in order, the indexes of buttons whose visible flag is set. Scrolling shows a
  // contiguous run, which the tests compare with Range.
  std::vector<int> VisibleButtons() {
    std::vector<int> visible;
    for (int i = 0; i < m_control.ButtonCount(); ++i) {
      if (gtk_widget_get_visible(GTK_WIDGET(m_control.GetButton(i)))) {
        visible.push_back(i);
      }
    }
    return visible;
  }
  bool UpSensitive() { return gtk_widget_get_sensitive(m_control.GetUpScrollButton()); }
  bool DownSensitive() { return gtk_widget_get_sensitive(m_control.GetDownScrollButton()); }
  // Checks the widget two levels above the up scroll button. The tests expect it to be visible
  // exactly when the control needs to scroll.
  bool AreasVisible() {
    return gtk_widget_get_visible(gtk_widget_get_parent(
        gtk_widget_get_parent(m_control.GetUpScrollButton())));
  }
  // A click, then whatever layout it causes.
  void ClickDown() {
    gtk_button_clicked(GTK_BUTTON(m_control.GetDownScrollButton()));
    QelTest::PumpPending();
  }
  void ClickUp() {
    gtk_button_clicked(GTK_BUTTON(m_control.GetUpScrollButton()));
    QelTest::PumpPending();
  }

  LumadeckControl& control() { return m_control; }

 private:
  GtkWidget* m_window;
  LumadeckControl m_control;
};

// Inclusive at both ends: Range(0, 9) holds ten values, and a first above last gives an empty
// vector.
std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int i = first; i <= last; ++i) {
    out.push_back(i);
  }
  return out;
}

// columnHeight includes both scroll areas in the scrolling cases. up and down are checked only
// when scroll is true.
struct SettleCase {
  const char* name;
  int buttons;
  int buttonHeight;
  int columnHeight;
  bool scroll;
  std::vector<int> visible;
  bool up;
  bool down;
};

// Makes gtest print a case by its name rather than by its bytes.
void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

class ColumnSettle : public ::testing::TestWithParam<SettleCase> {};

TEST_P(ColumnSettle, ShowsWindowAndScrollState) {
  const SettleCase& c = GetParam();
  ColumnWindow column(c.buttonHeight);
  column.AddButtons(c.buttons);
  ASSERT_TRUE(column.Settle(c.columnHeight));
  // IsNeedScroll is compared as non-zero, not as a bool.
  EXPECT_EQ(c.scroll, column.control().IsNeedScroll() != 0);
  EXPECT_EQ(c.scroll, column.AreasVisible());
  EXPECT_EQ(c.visible, column.VisibleButtons());
  // The control's own count of shown buttons must agree with the widgets that are actually
  // visible.
  EXPECT_EQ(static_cast<int>(c.visible.size()), column.control().GetShowButtonNum());
  // Sensitivity is checked only while the scroll areas are shown.
  if (c.scroll) {
    EXPECT_EQ(c.up, column.UpSensitive());
    EXPECT_EQ(c.down, column.DownSensitive());
  }
}

// The last argument names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ColumnSettle,
    ::testing::Values(
        // Twelve buttons, box settled at 600 pixels: (600 + 8) / 58 = 10 visible.
        SettleCase{"TwelveIn600", 12, kButton, 600 + 2 * kArea, true, Range(0, 9), false, true},
        SettleCase{"NoButtons", 0, kButton, 600, false, {}, false, false},
        // Ten buttons fit 600 exactly: no scrolling.
        SettleCase{"ExactFit", 10, kButton, 600, false, Range(0, 9), false, false},
        // A box smaller than one button: nothing visible, down still sensitive.
        SettleCase{"SmallerThanOneButton", 3, 150, 100 + 2 * kArea, true, {}, false, true}),
    [](const ::testing::TestParamInfo<SettleCase>& info) { return info.param.name; });

// Twelve buttons with ten visible allow start positions 0 to 2, so two down clicks reach the end
// and two up clicks return to the top.
TEST(ColumnScroll, DownAndUpMoveTheWindowOneButton) {
  ColumnWindow column;
  column.AddButtons(12);
  ASSERT_TRUE(column.Settle(600 + 2 * kArea));

  column.ClickDown();
  EXPECT_EQ(Range(1, 10), column.VisibleButtons());
  EXPECT_TRUE(column.UpSensitive());
  column.ClickDown();
  EXPECT_EQ(Range(2, 11), column.VisibleButtons());
  EXPECT_FALSE(column.DownSensitive());
  // The last button is visible: a further down click changes nothing.
  column.ClickDown();
  EXPECT_EQ(Range(2, 11), column.VisibleButtons());
  // The start position stays clamped at 12 − 10 = 2 after the extra click.
  EXPECT_EQ(2, column.control().GetStartShowPos());

  column.ClickUp();
  column.ClickUp();
  EXPECT_EQ(Range(0, 9), column.VisibleButtons());
  EXPECT_FALSE(column.UpSensitive());
  column.ClickUp();
  EXPECT_EQ(Range(0, 9), column.VisibleButtons());
  EXPECT_TRUE(column.DownSensitive());
}

// A 150-high button never fits the 100-high box. Down leaves the start at 0 and still shows
// nothing.
TEST(ColumnScroll, SmallerThanOneButtonIgnoresDown) {
  ColumnWindow column(150);
  column.AddButtons(3);
  ASSERT_TRUE(column.Settle(100 + 2 * kArea));
  // Down is sensitive here (see SmallerThanOneButton), yet clicking it must not move the start.
  column.ClickDown();
  EXPECT_EQ(0, column.control().GetStartShowPos());
  EXPECT_TRUE(column.VisibleButtons().empty());
}

// The extra 58 pixels raise the fit from (600 + 8) / 58 = 10 to (658 + 8) / 58 = 11 buttons. With
// twelve buttons the start has to drop from 2 to 12 − 11 = 1.
TEST(ColumnScroll, GrowingAtTheEndKeepsTheLastButtonAtTheBottom) {
  ColumnWindow column;
  column.AddButtons(12);
  ASSERT_TRUE(column.Settle(600 + 2 * kArea));
  column.ClickDown();
  column.ClickDown();
  ASSERT_EQ(Range(2, 11), column.VisibleButtons());

  // One button more fits: the window moves back instead of leaving a gap below button 11.
  ASSERT_TRUE(column.Settle(600 + 2 * kArea + kButton + kSpacing));
  EXPECT_EQ(1, column.control().GetStartShowPos());
  EXPECT_EQ(Range(1, 11), column.VisibleButtons());
  EXPECT_FALSE(column.DownSensitive());
}

// A button appended while the window sits at the end must not appear below the last visible one.
// It only makes down sensitive again.
TEST(ColumnScroll, ButtonAddedWhileScrollingStartsHidden) {
  ColumnWindow column;
  column.AddButtons(12);
  ASSERT_TRUE(column.Settle(600 + 2 * kArea));
  column.ClickDown();
  column.ClickDown();
  ASSERT_FALSE(column.DownSensitive());

  // The label inside the button is checked too, since the button and its child must both start
  // hidden.
  GtkWidget* added = gtk_button_new_with_label("added");
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(added));
  // AddButton returns the new button's index, which here is 12.
  EXPECT_EQ(12, column.control().AddButton(GTK_BUTTON(added)));
  EXPECT_FALSE(gtk_widget_get_visible(added));
  EXPECT_FALSE(gtk_widget_get_visible(child));
  EXPECT_TRUE(column.DownSensitive());

  // After pending layout the window is unchanged, and one down click brings button 12 in.
  QelTest::PumpPending();
  EXPECT_EQ(Range(2, 11), column.VisibleButtons());
  column.ClickDown();
  EXPECT_EQ(Range(3, 12), column.VisibleButtons());
}

// AddButton returns −1 before Create and for a widget that is not a button. GetButton returns null
// for indexes outside 0 to count − 1.
TEST(ColumnButtons, LookupAndAddRejectWhatIsNotThere) {
  LumadeckControl control;
  GtkWidget* loose = gtk_button_new();
  // Takes ownership of the floating reference so the unref below frees the widget, which the
  // control never took.
  g_object_ref_sink(loose);
  EXPECT_EQ(-1, control.AddButton(GTK_BUTTON(loose)));  // not created yet
  g_object_unref(loose);

  ColumnWindow column;
  column.AddButtons(3);
  EXPECT_EQ(nullptr, column.control().GetButton(-1));
  EXPECT_EQ(nullptr, column.control().GetButton(3));
  EXPECT_NE(nullptr, column.control().GetButton(2));
  GtkWidget* label = gtk_label_new("not a button");
  g_object_ref_sink(label);
  EXPECT_EQ(-1, column.control().AddButton(reinterpret_cast<GtkButton*>(label)));
  g_object_unref(label);
}

TEST(ColumnButtons, RemoveTakesTheButtonOutOfListAndBox) {
  ColumnWindow column;
  column.AddButtons(3);
  GtkWidget* last = GTK_WIDGET(column.control().GetButton(2));
  bool finalized = false;
  // The weak reference sets the flag when button 1 is finalized. This shows RemoveButton drops the
  // last reference as well as the list entry.
  g_object_weak_ref(G_OBJECT(GTK_WIDGET(column.control().GetButton(1))),
                    [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; },
                    &finalized);
  column.control().RemoveButton(1);
  column.control().RemoveButton(7);  // outside: nothing happens
  EXPECT_TRUE(finalized);
  EXPECT_EQ(2, column.control().ButtonCount());
  // Later buttons move down one index: the old button 2 is now button 1.
  EXPECT_EQ(last, GTK_WIDGET(column.control().GetButton(1)));
}

// Destroy after a scrolled layout resets the created flag, the button list, the scroll flag, the
// box height (back to −1) and the top widget.
TEST(ColumnButtons, DestroyReturnsToDefaults) {
  ColumnWindow column;
  column.AddButtons(12);
  ASSERT_TRUE(column.Settle(600 + 2 * kArea));
  column.control().Destroy();
  EXPECT_FALSE(column.control().IsCreated());
  EXPECT_EQ(0, column.control().ButtonCount());
  EXPECT_EQ(0, column.control().IsNeedScroll());
  EXPECT_EQ(-1, column.control().GetAllocateHeight());
  EXPECT_EQ(nullptr, column.control().GetControl());
}

}  // namespace
