/*
 * Builds a tool window that lists the teachers the daemon reports through the IPC student API,
 * marks every row whose name equals the connected teacher, and sends a connect request for the
 * chosen row. The constructor gets the library handle. Init builds the widgets and, when there is
 * no handle, shows the no-service notice and greys out Refresh. Show registers this object as the
 * callback, asks which teacher is connected and starts a search. Search answers arrive in
 * SearchTeacherCallBack, which refills m_TeacherList and rebuilds the rows through UpdateTreeView.
 * The destroy handler sets `window` to null, and both the callback and the tests read that to
 * learn the window is gone.
 */
#include "TutorseekWindow.h"

#include <gdk/gdkkeysyms.h>
#include <libintl.h>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELTrace.h"

using namespace LibQELData;

namespace {
// These are the store's column indices, and N_COLUMNS is the column count. The types at
// gtk_list_store_new must follow this order: the marker pixbuf first, then the name string.
enum { COLUMN_MARKER, COLUMN_NAME, N_COLUMNS };
}

TutorseekWindow::TutorseekWindow()
    : window(nullptr),
      m_pTreeView(nullptr),
      m_pRefreshButton(nullptr),
      m_pOKButton(nullptr),
      m_strConnectedTeacher("NULL"),
      m_pIPCStudentAPI(nullptr),
      m_pNoServiceLabel(nullptr),
      m_pScrolled(nullptr),
      m_pNoTeacherLabel(nullptr) {
  QEL_TRACE();
  // On a non-zero return the handle stays null. Every method that talks to the daemon checks for
  // that and returns early.
  if (IPCAPI::InitializeQELLibrary(1, &m_pIPCStudentAPI) != 0) {
    m_pIPCStudentAPI = nullptr;
  }
}

TutorseekWindow::~TutorseekWindow() {
  QEL_TRACE();
  // Joins the library's thread: callers never hold the GDK lock here.
  if (m_pIPCStudentAPI) {
    IPCAPI::UninitializeQELLibrary(m_pIPCStudentAPI);
  }
}

GtkWidget* TutorseekWindow::CreateWindow() {
  QEL_TRACE();
  GtkWidget* w = QELFrame::NewToolWindow("Teacher Selection", gettext("Teacher Selection"),
                                         QEL_RESOURCE_IMAGE_PATH + "tutorseek_main.png", 6, 360,
                                         275);
  // A callback that waits for the GDK lock while the window goes must find it gone.
  g_signal_connect(w, "destroy", G_CALLBACK(WindowDestroyedStatic), this);
  return w;
}

int TutorseekWindow::TutorseekWindowInit() {
  QEL_TRACE();
  window = CreateWindow();

  GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), vbox);

  // Teacher list
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_size_request(scrolled, 200, 260);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start(GTK_BOX(vbox), scrolled, TRUE, TRUE, 0);

  GtkListStore* store = gtk_list_store_new(N_COLUMNS, GDK_TYPE_PIXBUF, G_TYPE_STRING);
  m_pTreeView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  g_object_unref(store);  // the view holds it
  GtkTreeView* view = GTK_TREE_VIEW(m_pTreeView);
  gtk_tree_view_set_enable_search(view, FALSE);
  gtk_tree_view_set_headers_visible(view, FALSE);
  gtk_tree_view_set_rules_hint(view, TRUE);
  // Column 3 of a two-column model, as the window has always set it: harmless, since
  // interactive search is off and nothing searches.
  gtk_tree_view_set_search_column(view, 3);

  GtkTreeViewColumn* markerColumn = gtk_tree_view_column_new_with_attributes(
      "", gtk_cell_renderer_pixbuf_new(), "pixbuf", COLUMN_MARKER, NULL);
  gtk_tree_view_column_set_sizing(markerColumn, GTK_TREE_VIEW_COLUMN_FIXED);
  // With a fixed width, the marker column keeps the same size whether or not any row carries a
  // marker.
  gtk_tree_view_column_set_fixed_width(markerColumn, 50);
  gtk_tree_view_append_column(view, markerColumn);

  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  // Long names end in an ellipsis. The scrolled window never scrolls sideways (GTK_POLICY_NEVER),
  // so a wider view would not help.
  g_object_set(text, "ellipsize", PANGO_ELLIPSIZE_END, NULL);

  GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
  // Any change of selection enables OK. After Init, only a Refresh click makes it insensitive
  // again.
  g_signal_connect(selection, "changed", G_CALLBACK(SelectionChangedStatic), this);

  gtk_tree_view_append_column(
      view, gtk_tree_view_column_new_with_attributes("", text, "text", COLUMN_NAME, NULL));
  gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), m_pTreeView);
  m_pScrolled = scrolled;

  // An empty search answer says so, in place of a silent empty list.
  m_pNoTeacherLabel = gtk_label_new(gettext("No teacher found."));
  gtk_box_pack_start(GTK_BOX(vbox), m_pNoTeacherLabel, TRUE, TRUE, 0);
  // With no_show_all set, gtk_widget_show_all in Show leaves this label hidden. Only ShowNoTeacher
  // reveals it.
  gtk_widget_set_no_show_all(m_pNoTeacherLabel, TRUE);

  // Without the daemon there is nothing to list; say so instead of showing a silent empty list.
  m_pNoServiceLabel = gtk_label_new(
      gettext("The teacher service is not available. Please try again later."));
  gtk_label_set_line_wrap(GTK_LABEL(m_pNoServiceLabel), TRUE);
  gtk_box_pack_start(GTK_BOX(vbox), m_pNoServiceLabel, FALSE, FALSE, 3);
  // This flag is lifted further down when there is no handle, so show_all then reveals the notice.
  gtk_widget_set_no_show_all(m_pNoServiceLabel, TRUE);

  // First button row: Refresh
  GtkWidget* refreshRow = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), refreshRow, FALSE, FALSE, 3);
  m_pRefreshButton = gtk_button_new_with_label("Refresh");
  gtk_widget_set_size_request(m_pRefreshButton, 110, 32);
  gtk_box_pack_start(GTK_BOX(refreshRow), m_pRefreshButton, FALSE, TRUE, 0);

  // Second button row: OK left of Cancel at the right edge
  GtkWidget* okRow = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), okRow, FALSE, FALSE, 0);
  GtkWidget* cancel = gtk_button_new_with_label("Cancel");
  gtk_widget_set_size_request(cancel, 83, 32);
  gtk_box_pack_end(GTK_BOX(okRow), cancel, FALSE, FALSE, 0);
  m_pOKButton = gtk_button_new_with_label("OK");
  gtk_widget_set_size_request(m_pOKButton, 83, 32);
  gtk_widget_set_sensitive(m_pOKButton, FALSE);
  gtk_box_pack_end(GTK_BOX(okRow), m_pOKButton, FALSE, FALSE, 15);

  g_signal_connect(m_pRefreshButton, "clicked", G_CALLBACK(RefreshButtonClickedStatic), this);
  g_signal_connect(m_pOKButton, "clicked", G_CALLBACK(OKButtonClickedStatic), this);
  g_signal_connect(cancel, "clicked", G_CALLBACK(CancelButtonClickedStatic), this);
  // Enter on a teacher and a double-click on one act as OK; Escape is Cancel.
  g_signal_connect(m_pTreeView, "row-activated", G_CALLBACK(RowActivatedStatic), this);

  // Without a handle no callback is ever registered. SearchTeacherCallBack is the only place that
  // re-enables Refresh, so Refresh stays greyed out for good.
  if (!m_pIPCStudentAPI) {
    gtk_widget_set_no_show_all(m_pNoServiceLabel, FALSE);
    gtk_widget_set_sensitive(m_pRefreshButton, FALSE);
  }
  // m_TeacherList is still empty here, so this call only clears the store and asks for the
  // connected teacher.
  UpdateTreeView();
  QELFrame::SetMinimumSize(m_pRefreshButton, 110, 32);
  QELFrame::SetMinimumSize(cancel, 83, 32);
  QELFrame::SetMinimumSize(m_pOKButton, 83, 32);
  QELFrame::FitToolWindow(window, 360, 275);
  QELFrame::SetDialogKeys(GTK_WINDOW(window), m_pOKButton, cancel);
  return 0;
}

void TutorseekWindow::TutorseekWindowShow() {
  QEL_TRACE();
  if (!window) {
    return;
  }
  gtk_widget_show_all(window);
  if (!m_pIPCStudentAPI) {
    return;
  }
  // The callback is registered before SearchTeacher, so the answer to that search reaches this
  // window.
  m_pIPCStudentAPI->RegisterCallBack(this);
  QueryConnectedTeacher();
  m_pIPCStudentAPI->SearchTeacher();
}

void TutorseekWindow::TutorseekWindowHide() {
  QEL_TRACE();
  if (window && gtk_widget_get_visible(window)) {
    gtk_widget_hide(window);
  }
}

void TutorseekWindow::TutorseekWindowClose() {
  QEL_TRACE();
  if (window) {
    gtk_widget_destroy(window);
  }
  // The destroy handler already nulled `window`. This assignment also covers a window that was
  // already null.
  window = nullptr;
}

GtkListStore* TutorseekWindow::Store() const {
  QEL_TRACE();
  // No reference is added. The store stays valid only as long as the tree view holds it.
  return GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(m_pTreeView)));
}

void TutorseekWindow::ClearTeachers() {
  QEL_TRACE();
  gtk_list_store_clear(Store());
  // UpdateTreeView rebuilds the rows from m_TeacherList alone, so both the rows and the list must
  // be emptied together.
  m_TeacherList.clear();
}

void TutorseekWindow::QueryConnectedTeacher() {
  QEL_TRACE();
  if (!m_pIPCStudentAPI) {
    return;
  }
  int status = 0;
  m_pIPCStudentAPI->GetConnectedTeacher(m_strConnectedTeacher, status);
  // Only status 1 resets the name to the "NULL" sentinel. Any other status keeps whatever the call
  // wrote into m_strConnectedTeacher.
  if (status == 1) {
    m_strConnectedTeacher = "NULL";
  }
}

void TutorseekWindow::UpdateTreeView() {
  QEL_TRACE();
  // If the image fails to load, the marker is null and every row goes unmarked. gtk_list_store_set
  // takes its own reference, so the unref at the end drops only this function's reference.
  GdkPixbuf* marker = gdk_pixbuf_new_from_file(QEL_IMAGE_APP_DEFAULT_ICON.c_str(), nullptr);
  GtkListStore* store = Store();
  gtk_list_store_clear(store);
  // Every rebuild asks the daemon again, so the mark follows the current connection. For example,
  // names {A, B, A} with A connected mark rows 0 and 2.
  QueryConnectedTeacher();
  for (const std::string& name : m_TeacherList) {
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    gtk_list_store_set(store, &iter, COLUMN_MARKER,
                       name == m_strConnectedTeacher ? marker : nullptr, COLUMN_NAME, name.c_str(),
                       -1);
  }
  if (marker) {
    g_object_unref(marker);
  }
}

void TutorseekWindow::SearchTeacherCallBack(const std::list<std::string>& teachers) {
  QEL_TRACE();
  // This runs on the IPC library's thread, so it takes the GDK lock before touching any widget.
  gdk_threads_enter();
  if (window) {
    ClearTeachers();
    for (const std::string& name : teachers) {
      // An empty name is logged but still added, so it appears as a blank row.
      if (name.empty()) {
        CQELLog::WriteLine("TutorseekWindow::SearchTeacherCallBack : Empty Teacher Name",
                           QEL_LOG_FAILURE, "", false);
      }
      m_TeacherList.push_back(name);
    }
    UpdateTreeView();
    // The "No teacher found." label replaces the list only when the answer held no names at all.
    ShowNoTeacher(m_TeacherList.empty());
    // This re-enables the Refresh button that a Refresh click turned off, even when the answer was
    // empty.
    gtk_widget_set_sensitive(m_pRefreshButton, TRUE);
  }
  gdk_threads_leave();
}

void TutorseekWindow::ConnectTeacherCallBack(std::string, int) {
  QEL_TRACE();
  // The outcome is the shell's to show; taking the lock keeps the order with the main loop.
  gdk_threads_enter();
  gdk_threads_leave();
}

void TutorseekWindow::SelectionChangedStatic(GtkTreeSelection*, gpointer self) {
  QEL_TRACE();
  TutorseekWindow* w = static_cast<TutorseekWindow*>(self);
  if (!w) {
    return;
  }
  gtk_widget_set_sensitive(w->m_pOKButton, TRUE);
}

void TutorseekWindow::WindowDestroyedStatic(GtkWidget*, gpointer self) {
  QEL_TRACE();
  TutorseekWindow* w = static_cast<TutorseekWindow*>(self);
  if (!w) {
    return;
  }
  // Only the pointer is cleared here; the TutorseekWindow object lives on until it is deleted.
  w->window = nullptr;
}

void TutorseekWindow::RefreshButtonClickedStatic(GtkWidget*, gpointer self) {
  QEL_TRACE();
  TutorseekWindow* w = static_cast<TutorseekWindow*>(self);
  if (!w) {
    return;
  }
  // The list is emptied, and OK and Refresh stay off until the next answer arrives through
  // SearchTeacherCallBack.
  w->ClearTeachers();
  w->ShowNoTeacher(false);
  gtk_widget_set_sensitive(w->m_pOKButton, FALSE);
  gtk_widget_set_sensitive(w->m_pRefreshButton, FALSE);
  if (w->m_pIPCStudentAPI) {
    w->m_pIPCStudentAPI->SearchTeacher();
  }
}

void TutorseekWindow::OKButtonClickedStatic(GtkWidget*, gpointer self) {
  QEL_TRACE();
  TutorseekWindow* w = static_cast<TutorseekWindow*>(self);
  if (!w || !w->m_pIPCStudentAPI) {
    return;
  }
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(w->m_pTreeView));
  // With nothing selected the handler returns, so a forced click on the insensitive OK button
  // sends no request.
  if (!gtk_tree_selection_get_selected(selection, &model, &iter)) {
    return;
  }
  gchar* name = nullptr;
  // gtk_tree_model_get hands back a newly allocated copy of the string. It is copied into a
  // std::string and then freed.
  gtk_tree_model_get(model, &iter, COLUMN_NAME, &name, -1);
  if (!name) {
    return;
  }
  const std::string teacher(name);
  g_free(name);
  // Only a zero return destroys the window. On a non-zero return the window stays open so that
  // another teacher can be picked.
  if (w->m_pIPCStudentAPI->ConnectTeacher(teacher) == 0) {
    gtk_widget_destroy(w->window);
  }
}

void TutorseekWindow::ShowNoTeacher(bool none) {
  QEL_TRACE();
  if (none) {
    gtk_widget_hide(m_pScrolled);
    gtk_widget_show(m_pNoTeacherLabel);
  } else {
    gtk_widget_hide(m_pNoTeacherLabel);
    gtk_widget_show(m_pScrolled);
  }
}

void TutorseekWindow::RowActivatedStatic(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*,
                                         gpointer self) {
  QEL_TRACE();
  // This reuses the OK path, which reads the selection, so it relies on the activated row also
  // being the selected one.
  OKButtonClickedStatic(nullptr, self);
}

void TutorseekWindow::CancelButtonClickedStatic(GtkWidget*, gpointer self) {
  QEL_TRACE();
  TutorseekWindow* w = static_cast<TutorseekWindow*>(self);
  if (!w) {
    return;
  }
  // The window is destroyed without sending any connect request.
  gtk_widget_destroy(w->window);
}
