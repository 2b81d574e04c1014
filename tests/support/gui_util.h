// Helpers for in-process GUI tests. The GUI test main holds the GDK lock while a test runs, as
// gtk_main's callers do; these helpers release it while the main loop runs.
#pragma once

#include <gtk/gtk.h>

#include <set>
#include <string>
#include <vector>

#include "qel_test_util.h"

namespace QelTest {

// WaitUntil under its GUI name: runs the default main context with the GDK lock released until
// cond holds (checked with the lock held) or the timeout passes. Returns whether it held.
bool PumpUntil(const std::function<bool()>& cond, Millis timeout = Millis(10000));
// Handles everything pending now, and lets the X server catch up.
void PumpPending();
// The GUI test main installs these as WaitUntil's hooks.
void RunPendingUnlocked();
void SleepUnlocked(Millis duration);

// Runs action inside gtk_main, as a signal handler of the program runs, and returns when the
// action is done (or has ended the loop itself, as a window whose "destroy" quits does).
void RunInMainLoop(const std::function<void()>& action);
// Destroys a top-level window from inside a main loop (gtk_main_quit outside one is an error).
void DestroyToplevel(GtkWidget* window);
// The window manager's close request (the close box) for a realised top-level window, handled
// inside a main loop as GTK handles it when it comes from the X server.
void RequestClose(GtkWidget* window);

struct SeenDialog {
  std::string text;
  std::string secondaryText;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  std::vector<std::string> buttons;  // labels of the action area's buttons, in order
  GtkWindow* parent = nullptr;
  bool modal = false;
  GtkWindowPosition position = GTK_WIN_POS_NONE;
};

// While it lives, answers every GtkMessageDialog that appears with the given response and
// records what it showed. Works inside gtk_dialog_run's nested loop.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(int response = GTK_RESPONSE_OK);
  ~DialogAnswerer();
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  void SetResponse(int response) { m_response = response; }
  const std::vector<SeenDialog>& Seen() const { return m_seen; }

 private:
  static gboolean TickStatic(gpointer self);
  void Tick();

  int m_response;
  guint m_source;
  std::vector<SeenDialog> m_seen;
};

// The toplevel windows of this process, each held by a reference while the list lives. Answering
// or destroying one window can destroy others with it (a file chooser takes its entry's popups
// along), so a plain gtk_window_list_toplevels() list can point at freed windows by the time a
// loop reaches them:
//
//   for (GtkWidget* w : QelTest::ToplevelList()) ...
class ToplevelList {
 public:
  ToplevelList();
  ~ToplevelList();
  ToplevelList(const ToplevelList&) = delete;
  ToplevelList& operator=(const ToplevelList&) = delete;
  std::vector<GtkWidget*>::const_iterator begin() const { return m_windows.begin(); }
  std::vector<GtkWidget*>::const_iterator end() const { return m_windows.end(); }

 private:
  std::vector<GtkWidget*> m_windows;
};

// Widgets below root (root included) in depth-first order.
std::vector<GtkWidget*> Descendants(GtkWidget* root);
// The first descendant with this widget name, or null.
GtkWidget* FindWidgetByName(GtkWidget* root, const std::string& name);
// The first button below root whose label (or a label inside it) reads text, or null.
GtkWidget* FindButtonByLabel(GtkWidget* root, const std::string& text);
// The strings of one column of a tree view's model, top to bottom ("" for an unset row).
std::vector<std::string> TreeColumnTexts(GtkWidget* view, int column);
// The X window id of a realised widget's window, as xprop and xdotool take it.
std::string XidOf(GtkWidget* widget);

// Parses the look the programs under test ship with; gui_main calls it before gtk_init. Each GUI
// test links one definition (qel_add_gtest LOOK, tests/support/look/).
void LoadShippedLook();

}  // namespace QelTest
