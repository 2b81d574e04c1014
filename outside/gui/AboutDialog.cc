// "About": the program's name, its icon and its version, in GTK's own about dialog. Modal: it
// returns when the user closes it, and the widget is gone then; the object may be shown again.
#include "LibQELGUI.h"

namespace LibQELGUI {

namespace {
constexpr int kIconSize = 64;
// Wide enough for the window manager to show the title ("About Wardkeep") in full.
constexpr int kMinimumWidth = 320;
}

CAboutDlg::CAboutDlg(const std::string& name, const std::string& iconPath,
                     const std::string& version)
    : m_strName(name), m_strIconPath(iconPath), m_strVersion(version) {}

CAboutDlg::~CAboutDlg() {
  if (m_pDialog) {
    gtk_widget_destroy(m_pDialog);
  }
}

int CAboutDlg::InitDialog() {
  if (m_pDialog) {
    return 0;
  }
  m_pDialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(m_pDialog);
  gtk_about_dialog_set_program_name(about, m_strName.c_str());
  gtk_about_dialog_set_version(about, m_strVersion.c_str());
  gtk_window_set_wmclass(GTK_WINDOW(m_pDialog), "About", "QEL");
  gtk_widget_set_size_request(m_pDialog, kMinimumWidth, -1);
  // A missing or unreadable icon leaves the dialog without one rather than failing.
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_file_at_size(m_strIconPath.c_str(), kIconSize, kIconSize, nullptr);
  if (icon) {
    gtk_about_dialog_set_logo(about, icon);
    gtk_window_set_icon(GTK_WINDOW(m_pDialog), icon);
    g_object_unref(icon);
  }
  // Forget the widget when it goes, however it goes.
  g_signal_connect(m_pDialog, "destroy", G_CALLBACK(gtk_widget_destroyed), &m_pDialog);
  return 0;
}

void CAboutDlg::HideDialog() {
  if (m_pDialog) {
    gtk_widget_hide(m_pDialog);
  }
}

int CAboutDlg::ShowDialog(GtkWidget* parent, int x, int y) {
  if (!m_pDialog && InitDialog() != 0) {
    return -1;
  }
  GtkWindow* window = GTK_WINDOW(m_pDialog);
  if (parent) {
    gtk_window_set_transient_for(window, GTK_WINDOW(gtk_widget_get_toplevel(parent)));
  }
  gtk_window_set_modal(window, TRUE);
  if (x == 0 && y == 0) {
    gtk_window_set_position(window, parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  } else {
    gtk_window_move(window, x, y);
  }
  gtk_dialog_run(GTK_DIALOG(m_pDialog));
  if (m_pDialog) {
    gtk_widget_destroy(m_pDialog);
  }
  return 0;
}

}  // namespace LibQELGUI
