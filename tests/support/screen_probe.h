// What a person sees: the pixels the X server shows for a widget, and clicks made the way a
// person makes them (the real pointer, through the X server).
//
// A widget can be in the tree, called mapped by GTK and "showing" by the accessibility tree,
// and still sit at 1x1 and never be drawn. These helpers answer from the screen instead:
//
//   QelTest::ClickOnScreen(tabButton);                        // xdotool moves and clicks
//   QelTest::ScreenArea area = QelTest::ReadOnScreen(button);  // pixels of its allocation
//   EXPECT_TRUE(QelTest::LooksDrawn(area, pageBackground)) << QelTest::Describe(area);
//
// Give the page a known plain background (a one-colour image, or a window with a set bg) and
// ask whether the widget's allocation differs from it; or, on any plain background, ask for
// DistinctColours(area) > 1. Every function expects the GDK lock held, as the GUI test main
// holds it; the main loop runs with the lock released while they wait for drawing.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace QelTest {

// A rectangle of the screen as the X server shows it now.
struct ScreenArea {
  GdkRectangle rect{0, 0, 0, 0};  // root-window coordinates; width/height 0 when unreadable
  std::vector<guint32> rgb;       // row by row, 0xRRGGBB
  bool Empty() const { return rgb.empty(); }
  guint32 At(int x, int y) const { return rgb[static_cast<size_t>(y) * rect.width + x]; }
};

// The widget's allocation in root-window coordinates; width/height 0 when it is not mapped.
GdkRectangle ScreenRectOf(GtkWidget* widget);
// Whether inner lies wholly inside outer.
bool RectInside(const GdkRectangle& inner, const GdkRectangle& outer);

// Waits (up to 10 s) until the X server shows the widget's toplevel: the window manager has
// mapped and placed it. GTK calls a window mapped before that. Then waits for drawing.
bool WaitUntilViewable(GtkWidget* widget);

// Lets pending drawing reach the X server: runs the main loop (lock released) until no event
// is pending, flushes GDK's updates and waits for the server (XSync).
void WaitForDrawing();
// What the screen shows in rect, after WaitForDrawing. Parts outside the screen are cut off.
ScreenArea ReadScreen(const GdkRectangle& rect);
// What the screen shows in the widget's allocation, once its toplevel is viewable; Empty() when
// it is not mapped.
ScreenArea ReadOnScreen(GtkWidget* widget);

// Share (0..1) of the area's pixels whose colour differs from background by more than
// tolerance in some channel. 0 for an empty area.
double ShareUnlike(const ScreenArea& area, guint32 background, int tolerance = 24);
// True when the area is readable, at least minShare of it differs from background, and it is
// not one plain colour: a drawn button, label or picture, not the page behind it.
bool LooksDrawn(const ScreenArea& area, guint32 background, double minShare = 0.2);
// Number of different colours in the area (a plain, empty background has one).
size_t DistinctColours(const ScreenArea& area);
// The colour most pixels have (the background of a mostly empty area).
guint32 CommonColour(const ScreenArea& area);
// "WxH+X+Y, share unlike #rrggbb, n colours" for failure messages.
std::string Describe(const ScreenArea& area, guint32 background = 0);

// How wide the label's text is drawn on the screen inside container's allocation (a button
// around the label): the columns from the first to the last holding a pixel of the label's text
// colour. A text cut at the container's edge reads narrower than LabelInkWidth. 0 when nothing
// of it is drawn there.
int TextWidthOnScreen(GtkWidget* label, GtkWidget* container);
// The width of the label's whole text as Pango lays it out (its ink).
int LabelInkWidth(GtkWidget* label);

// Moves the real pointer to the centre of the widget's allocation and clicks button 1 there
// (xdotool, through the X server, as a person clicks), then runs the main loop until the
// click has arrived. Returns false when the widget is not on the screen or xdotool failed.
bool ClickOnScreen(GtkWidget* widget);

// Clicks button 1 count times (2: a double-click) at a point of the screen, then lets the
// clicks arrive. Returns false when xdotool failed.
bool ClickScreenPoint(int x, int y, int count = 1);

// Makes the toplevel of widget the window manager's active window, the one that keys and the
// window manager's key bindings go to, and waits until it is. False when it never became active.
bool ActivateToplevel(GtkWidget* widget);

// Gives the toplevel of widget the keyboard focus (through the window manager) and types keys
// into it as a person does, xdotool key names ("Return", "Escape", "Tab"), then lets them
// arrive. Returns false when xdotool failed.
bool PressKeys(GtkWidget* widget, const std::vector<std::string>& keys);

// Puts the pointer in the screen's bottom-right corner, where no test's window needs it. The GUI
// test main does this before every test, so none depends on where an earlier test left it.
void ParkPointer();

// Saves the whole screen as a PNG (import -window root) to look at when a test fails.
void SaveScreenshot(const std::string& path);

}  // namespace QelTest
