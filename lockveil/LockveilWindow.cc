/*
 * Builds the full-screen popup cover and keeps it on top and in charge of input while locked.
 * SetLocked drives it. Locking starts the clock, shows and raises the window and tries both grabs;
 * unlocking stops the timers, lets the grabs go and hides the window. Signal handlers keep it
 * there: mapping starts the grabs, unmap and visibility events put the cover back, a broken grab
 * is taken again, and a failed grab schedules one retry. The held flags, the failure count and the
 * two timer ids are shared by all these paths.
 */
#include "LockveilWindow.h"

#include <libintl.h>

#include "LibQELDataCommon.h"
#include "QELLog.h"
#include "QELTrace.h"

using LibQELData::CQELLog;

namespace Lockveil {

namespace {

const char* const kWmName = "Lockveil";
// One mask serves both the window's event mask and the pointer grab, so the grabbed pointer
// reports the same events the window listens for.
const GdkEventMask kPointerEvents = static_cast<GdkEventMask>(
    GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK);
// While a grab stays out of reach, a reminder every this many attempts (about 5 s).
constexpr int kRemindEvery = 100;

// Turns a grab status into log text. Statuses without a case, success included, read as refused.
const char* GrabStatusText(GdkGrabStatus status) {
  switch (status) {
    case GDK_GRAB_ALREADY_GRABBED: return "another program holds it";
    case GDK_GRAB_INVALID_TIME: return "invalid time";
    case GDK_GRAB_NOT_VIEWABLE: return "the window is not viewable yet";
    case GDK_GRAB_FROZEN: return "frozen by another grab";
    default: return "refused";
  }
}

}  // namespace

LockveilWindow::LockveilWindow() {
  QEL_TRACE();
  Build();
}

LockveilWindow::~LockveilWindow() {
  QEL_TRACE();
  // Timers stop first, so no timeout fires into a freed object.
  StopTimers();
  if (m_iScreenHandler != 0) {
    g_signal_handler_disconnect(gdk_screen_get_default(), m_iScreenHandler);
  }
  if (m_pWindow) {
    ReleaseGrabs();
    // Destroyed outside the main loop: nothing may try to end it.
    g_signal_handlers_disconnect_by_func(m_pWindow, reinterpret_cast<gpointer>(gtk_main_quit),
                                         nullptr);
    // Drops the handlers that carry this object, so none of them runs during the destroy below.
    g_signal_handlers_disconnect_by_data(m_pWindow, this);
    gtk_widget_destroy(m_pWindow);
    m_pWindow = nullptr;
  }
}

void LockveilWindow::Build() {
  QEL_TRACE();
  // Override-redirect: the window manager neither decorates, moves, closes nor lowers it.
  m_pWindow = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_widget_set_name(m_pWindow, "lockveil-window");
  gtk_window_set_wmclass(GTK_WINDOW(m_pWindow), kWmName, "QEL");
  gtk_window_set_title(GTK_WINDOW(m_pWindow), gettext("Locked"));
  // The key and button masks let the input handlers see those events, and the visibility mask lets
  // the visibility handler run.
  gtk_widget_add_events(m_pWindow, GDK_VISIBILITY_NOTIFY_MASK | GDK_KEY_PRESS_MASK |
                                       GDK_KEY_RELEASE_MASK | kPointerEvents);

  // The picture, the text and the time, in the middle of the screen
  GtkWidget* middle = gtk_alignment_new(0.5, 0.5, 0.0, 0.0);
  gtk_container_add(GTK_CONTAINER(m_pWindow), middle);
  GtkWidget* column = gtk_vbox_new(FALSE, 18);
  gtk_container_add(GTK_CONTAINER(middle), column);
  const std::string picture = LibQELData::QEL_RESOURCE_IMAGE_PATH + "lockveil_lock.png";
  // The picture is optional. A missing file is logged, and the rest of the window is still built.
  if (g_file_test(picture.c_str(), G_FILE_TEST_IS_REGULAR)) {
    gtk_box_pack_start(GTK_BOX(column), gtk_image_new_from_file(picture.c_str()), FALSE, FALSE,
                       0);
  } else {
    CQELLog::WriteLine("Lockveil: no lock picture at " + picture, LibQELData::QEL_LOG_FAILURE,
                       "", false);
  }
  m_pText = gtk_label_new(gettext("This computer is locked."));
  gtk_widget_set_name(m_pText, "lockveil-text");
  gtk_box_pack_start(GTK_BOX(column), m_pText, FALSE, FALSE, 0);
  GtkWidget* wait = gtk_label_new(gettext("Please wait until your teacher unlocks it."));
  gtk_widget_set_name(wait, "lockveil-hint");
  gtk_box_pack_start(GTK_BOX(column), wait, FALSE, FALSE, 0);
  // Stays empty until the first lock calls UpdateTime.
  m_pTime = gtk_label_new("");
  gtk_widget_set_name(m_pTime, "lockveil-time");
  gtk_box_pack_start(GTK_BOX(column), m_pTime, FALSE, FALSE, 0);
  // Only the contents are shown. The window itself stays hidden until SetLocked(true).
  gtk_widget_show_all(middle);
  CoverScreen();

  // Connected before OnDestroyStatic, so destroying the window ends the main loop and then clears
  // this object's window pointer and timers.
  g_signal_connect(m_pWindow, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(m_pWindow, "destroy", G_CALLBACK(OnDestroyStatic), this);
  g_signal_connect(m_pWindow, "map-event", G_CALLBACK(OnMapEventStatic), this);
  g_signal_connect(m_pWindow, "unmap-event", G_CALLBACK(OnUnmapEventStatic), this);
  g_signal_connect(m_pWindow, "visibility-notify-event", G_CALLBACK(OnVisibilityStatic), this);
  g_signal_connect(m_pWindow, "grab-broken-event", G_CALLBACK(OnGrabBrokenStatic), this);
  for (const char* input : {"key-press-event", "key-release-event", "button-press-event",
                            "button-release-event", "scroll-event"}) {
    // Returning TRUE from OnInputStatic stops each of these events from going any further.
    g_signal_connect(m_pWindow, input, G_CALLBACK(OnInputStatic), nullptr);
  }
  // The screen outlives the window, so the handler id is kept for the destructor to disconnect.
  m_iScreenHandler = g_signal_connect(gdk_screen_get_default(), "size-changed",
                                      G_CALLBACK(OnScreenSizeChangedStatic), this);
}

// Sets both the size request and the size to the whole screen at the origin. After a change from
// 1024×768 to 1920×1080, the size-changed handler calls this again and the cover follows.
void LockveilWindow::CoverScreen() {
  QEL_TRACE();
  GdkScreen* screen = gdk_screen_get_default();
  const int width = gdk_screen_get_width(screen);
  const int height = gdk_screen_get_height(screen);
  gtk_widget_set_size_request(m_pWindow, width, height);
  gtk_window_move(GTK_WINDOW(m_pWindow), 0, 0);
  gtk_window_resize(GTK_WINDOW(m_pWindow), width, height);
}

void LockveilWindow::SetLocked(bool locked) {
  QEL_TRACE();
  if (!m_pWindow) {
    return;
  }
  // Set before showing the window, because the map-event handler's TryGrabs returns at once unless
  // m_bLocked is true.
  m_bLocked = locked;
  if (locked) {
    CQELLog::WriteLine("Lockveil: locked; covering the screen", LibQELData::QEL_LOG_TRACE, "",
                       false);
    UpdateTime();
    // A second lock call adds no second clock timer.
    if (m_iClockSource == 0) {
      m_iClockSource = gdk_threads_add_timeout_seconds(1, ClockTickStatic, this);
    }
    gtk_widget_show(m_pWindow);
    // Raised even when already shown, so a repeated lock brings the cover above newer windows.
    gdk_window_raise(gtk_widget_get_window(m_pWindow));
    // Does nothing if the window is not mapped yet. The map event then tries the grabs instead.
    TryGrabs();
  } else {
    CQELLog::WriteLine("Lockveil: unlocked; uncovering the screen", LibQELData::QEL_LOG_TRACE,
                       "", false);
    // Timers stop before the grabs are released, so no pending retry can grab again after
    // unlocking.
    StopTimers();
    ReleaseGrabs();
    gtk_widget_hide(m_pWindow);
  }
  gdk_flush();
}

void LockveilWindow::TryGrabs() {
  QEL_TRACE();
  // The pending-retry check keeps at most one retry timer alive.
  if (!m_bLocked || !m_pWindow || !gtk_widget_get_mapped(m_pWindow) || m_iRetrySource != 0) {
    return;
  }
  GdkWindow* window = gtk_widget_get_window(m_pWindow);
  GdkGrabStatus pointer = GDK_GRAB_SUCCESS;
  GdkGrabStatus keyboard = GDK_GRAB_SUCCESS;
  // Only a grab that is not held is attempted, so a held grab is never taken twice.
  if (!m_bPointerHeld) {
    // Confining the pointer to the cover keeps it from leaving the window.
    pointer = gdk_pointer_grab(window, TRUE, kPointerEvents, window, nullptr, GDK_CURRENT_TIME);
    m_bPointerHeld = pointer == GDK_GRAB_SUCCESS;
  }
  if (!m_bKeyboardHeld) {
    // With owner_events FALSE, every key event is reported to this window.
    keyboard = gdk_keyboard_grab(window, FALSE, GDK_CURRENT_TIME);
    m_bKeyboardHeld = keyboard == GDK_GRAB_SUCCESS;
  }
  if (HoldsGrabs()) {
    // Success is logged only when failures came before it.
    if (m_iFailedGrabs > 0) {
      CQELLog::WriteLine("Lockveil: keyboard and pointer held after " +
                             std::to_string(m_iFailedGrabs) + " failed attempts",
                         LibQELData::QEL_LOG_INFO, "", false);
    }
    m_iFailedGrabs = 0;
    return;
  }
  // The increment happens after the test, so attempt 0 logs, attempts 1 to 99 stay silent and
  // attempt 100 logs again. At 50 ms per try that is one line every 5 s.
  if (m_iFailedGrabs++ % kRemindEvery == 0) {
    std::string what;
    if (!m_bKeyboardHeld) {
      what += std::string("the keyboard (") + GrabStatusText(keyboard) + ")";
    }
    if (!m_bPointerHeld) {
      what += std::string(what.empty() ? "" : " and ") + "the pointer (" +
              GrabStatusText(pointer) + ")";
    }
    CQELLog::WriteLine("Lockveil: cannot grab " + what + "; trying again every " +
                           std::to_string(kGrabRetryMs) + " ms",
                       LibQELData::QEL_LOG_FAILURE, "", false);
  }
  // A one-shot retry. RetryGrabsStatic clears the id and returns FALSE.
  m_iRetrySource = gdk_threads_add_timeout(kGrabRetryMs, RetryGrabsStatic, this);
}

// Ungrabs only what is held. The failure count resets, so the first failure of the next lock is
// logged.
void LockveilWindow::ReleaseGrabs() {
  QEL_TRACE();
  GdkDisplay* display = gdk_display_get_default();
  if (m_bPointerHeld) {
    gdk_display_pointer_ungrab(display, GDK_CURRENT_TIME);
  }
  if (m_bKeyboardHeld) {
    gdk_display_keyboard_ungrab(display, GDK_CURRENT_TIME);
  }
  m_bPointerHeld = false;
  m_bKeyboardHeld = false;
  m_iFailedGrabs = 0;
}

void LockveilWindow::UpdateTime() {
  GDateTime* now = g_date_time_new_now_local();
  if (now == nullptr) {
    return;
  }
  gchar* text = g_date_time_format(now, "%H:%M");
  // The label changes only when the minute changes, although the clock ticks every second.
  if (text != nullptr && g_strcmp0(gtk_label_get_text(GTK_LABEL(m_pTime)), text) != 0) {
    gtk_label_set_text(GTK_LABEL(m_pTime), text);
  }
  g_free(text);
  g_date_time_unref(now);
}

void LockveilWindow::StopTimers() {
  QEL_TRACE();
  if (m_iRetrySource != 0) {
    g_source_remove(m_iRetrySource);
  }
  if (m_iClockSource != 0) {
    g_source_remove(m_iClockSource);
  }
  // The ids are zeroed so later checks see no pending timer.
  m_iRetrySource = 0;
  m_iClockSource = 0;
}

void LockveilWindow::OnDestroyStatic(GtkWidget*, gpointer data) {
  auto* self = static_cast<LockveilWindow*>(data);
  if (!self) {
    return;
  }
  self->StopTimers();
  // Later calls to SetLocked, the clock, the resize handler and the destructor then see no window.
  self->m_pWindow = nullptr;
}

gboolean LockveilWindow::OnMapEventStatic(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<LockveilWindow*>(data);
  if (self) {
    self->TryGrabs();
  }
  return FALSE;
}

// Any X client may unmap another's window; while locked the cover goes straight back on.
gboolean LockveilWindow::OnUnmapEventStatic(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* self = static_cast<LockveilWindow*>(data);
  // After GTK's own hide the widget is no longer visible, so SetLocked(false) never triggers this.
  if (self && self->m_bLocked && gtk_widget_get_visible(widget)) {
    CQELLog::WriteLine("Lockveil: another client took the cover off the screen; putting it back",
                       LibQELData::QEL_LOG_FAILURE, "", false);
    // X releases a grab whose window stops being viewable. Both held flags are cleared, and the
    // new map event grabs again.
    self->m_bPointerHeld = false;
    self->m_bKeyboardHeld = false;
    gdk_window_show(gtk_widget_get_window(widget));
  }
  return FALSE;
}

// Anything that comes over the cover (a menu, a balloon) goes under it again.
gboolean LockveilWindow::OnVisibilityStatic(GtkWidget* widget, GdkEventVisibility* event,
                                            gpointer data) {
  auto* self = static_cast<LockveilWindow*>(data);
  // A partly or fully obscured cover is raised again.
  if (self && self->m_bLocked && event->state != GDK_VISIBILITY_UNOBSCURED) {
    gdk_window_raise(gtk_widget_get_window(widget));
  }
  return FALSE;
}

gboolean LockveilWindow::OnGrabBrokenStatic(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<LockveilWindow*>(data);
  if (!self) {
    return FALSE;
  }
  CQELLog::WriteLine("Lockveil: a grab was broken; taking it again", LibQELData::QEL_LOG_FAILURE,
                     "", false);
  // Only the grab that was broken is marked lost before TryGrabs runs.
  if (event->grab_broken.keyboard) {
    self->m_bKeyboardHeld = false;
  } else {
    self->m_bPointerHeld = false;
  }
  self->TryGrabs();
  return TRUE;
}

// Every key and click ends here while locked.
gboolean LockveilWindow::OnInputStatic(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

gboolean LockveilWindow::RetryGrabsStatic(gpointer data) {
  auto* self = static_cast<LockveilWindow*>(data);
  if (!self) {
    return FALSE;
  }
  // The id is cleared first, because TryGrabs refuses to run while a retry id is set.
  self->m_iRetrySource = 0;
  self->TryGrabs();
  return FALSE;
}

gboolean LockveilWindow::ClockTickStatic(gpointer data) {
  auto* self = static_cast<LockveilWindow*>(data);
  // Returning FALSE removes the clock timer once the window is gone.
  if (!self || !self->m_pWindow) {
    return FALSE;
  }
  self->UpdateTime();
  return TRUE;
}

void LockveilWindow::OnScreenSizeChangedStatic(GdkScreen*, gpointer data) {
  auto* self = static_cast<LockveilWindow*>(data);
  // Refits the cover to the new screen size.
  if (self && self->m_pWindow) {
    self->CoverScreen();
  }
}

}  // namespace Lockveil
