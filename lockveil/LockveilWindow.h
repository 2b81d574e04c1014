// The lock screen's one window: while the machine is locked it covers the whole screen above
// every other window and holds the keyboard and the pointer, so no key or click reaches another
// window (window-manager bindings included: they are passive grabs that an active grab beats).
//
// It is an override-redirect window, out of the window manager's reach: nothing can close, move
// or lower it. Whenever another window comes over it (a menu, a balloon) it raises itself again.
// A grab that cannot be had (another program, such as an open menu, holds one) is tried again
// every kGrabRetryMs until it is held, with a level-2 log line when it first fails.
//
// Main thread only, or with the GDK lock held (the IPC library's callbacks take it).
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace Lockveil {

// Pause between two attempts at a grab another program holds.
constexpr guint kGrabRetryMs = 50;

class LockveilWindow {
 public:
  LockveilWindow();
  // Destroys the window if it is still there. Destroyed while the main loop runs (SIGTERM at
  // logout), the window ends the loop itself.
  ~LockveilWindow();
  LockveilWindow(const LockveilWindow&) = delete;
  LockveilWindow& operator=(const LockveilWindow&) = delete;

  // Shows and grabs (locked) or ungrabs and hides (unlocked); the windows below stay as they
  // were. Sends the change to the X server before it returns.
  void SetLocked(bool locked);
  bool IsLocked() const { return m_bLocked; }
  // Both grabs are held now.
  bool HoldsGrabs() const { return m_bKeyboardHeld && m_bPointerHeld; }

  GtkWidget* GetWindow() const { return m_pWindow; }
  GtkWidget* GetTextLabel() const { return m_pText; }
  GtkWidget* GetTimeLabel() const { return m_pTime; }

 private:
  void Build();
  void CoverScreen();
  void TryGrabs();
  void ReleaseGrabs();
  void UpdateTime();
  void StopTimers();

  static void OnDestroyStatic(GtkWidget*, gpointer self);
  static gboolean OnMapEventStatic(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnUnmapEventStatic(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnVisibilityStatic(GtkWidget*, GdkEventVisibility* event, gpointer self);
  static gboolean OnGrabBrokenStatic(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnInputStatic(GtkWidget*, GdkEvent*, gpointer);
  static gboolean RetryGrabsStatic(gpointer self);
  static gboolean ClockTickStatic(gpointer self);
  static void OnScreenSizeChangedStatic(GdkScreen*, gpointer self);

  GtkWidget* m_pWindow = nullptr;
  GtkWidget* m_pText = nullptr;
  GtkWidget* m_pTime = nullptr;
  bool m_bLocked = false;
  bool m_bKeyboardHeld = false;
  bool m_bPointerHeld = false;
  int m_iFailedGrabs = 0;      // attempts since the last time both were held
  guint m_iRetrySource = 0;    // pending grab retry, or 0
  guint m_iClockSource = 0;    // the time's update while shown, or 0
  gulong m_iScreenHandler = 0;
};

}  // namespace Lockveil
