// The start-up and shutdown that every program of the suite shares: one instance per lock file,
// the two trace lines of main, threads, text domain, theme resource file and GTK.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "QELWindowKit.h"

namespace QELFrame {

// Writes traceName + separator + ">>Start" with tag traceName, takes the lock on lockFile, runs
// body only when this process holds it, then writes traceName + separator + "<<End".
// An empty traceName writes no trace lines. Always returns 0, the exit status of every program.
int RunSingleInstance(const std::string& traceName, const std::string& separator,
                      const std::string& lockFile, const std::function<void()>& body);

enum class ThreadInit {
  IfNeeded,  // g_thread_init only when GLib threads are not initialised yet
  Always,    // g_thread_init without a prior check
};
// GLib threads, then GDK threads (the GDK lock).
void InitThreads(ThreadInit how);

// bindtextdomain(domain, LOCALEDIR), codeset "UTF-8", textdomain(domain).
void BindTextDomain(const std::string& domain);

// gtk_rc_parse(path); call before InitGtk.
void ParseThemeResource(const std::string& path);

// gtk_init without arguments: no program passes its command line to GTK.
void InitGtk();

// At logout a display manager ends the session's programs with SIGTERM or SIGHUP. From this
// call on, either signal closes the program the normal way instead of killing it: open message
// boxes are answered with GTK_RESPONSE_DELETE_EVENT, then the main window given to
// SetMainWindow is destroyed, which ends the main loop, so the program's own close runs
// (the daemon is told, the end lines are written) and it exits 0. Call before anything can
// block (a program run and waited for); a signal that arrives meanwhile is handled once the main
// loop runs. Main thread only.
void EndOnTerminateSignals();
// The window whose destruction ends the main loop; forgotten by itself when it is destroyed.
void SetMainWindow(GtkWidget* window);

// A tool window's identity: WM class (wmName, "QEL") and its icon, iconFile when it exists,
// else the default application icon.
void SetToolWindowIdentity(GtkWindow* window, const char* wmName, const std::string& iconFile);

// A tool window as the tools make it: top level, centred on the screen, not resizable, border
// pixels inside its edge, width x height (FitToolWindow may raise that), titled title (translated
// by the caller) and identified by wmName and iconFile as SetToolWindowIdentity does. Its
// destruction ends the main loop.
GtkWidget* NewToolWindow(const char* wmName, const char* title, const std::string& iconFile,
                         int border, int width, int height);

// A fixed-size tool window that still fits its contents: width x height, or more where the
// contents need it (a longer translation, a larger font, the desktop theme's padding), so no
// text is cut at the window's edge. Call once the contents are built; it shows them (not the
// window).
void FitToolWindow(GtkWidget* window, int width, int height);

}  // namespace QELFrame
