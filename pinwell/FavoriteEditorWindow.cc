/*
 * Edits the favorites file with two lists: on the left, each enabled application from the category
 * configuration appears once; on the right, the favorites in their saved order. Each row shows an
 * icon and a name. A selected row is mapped back by its index into m_pAllAppVector or the
 * favorites list, so every store must keep the same order as its container. Add, remove, move and
 * clear change the store and the container together. Each edit sets m_iModified; OK and Apply
 * write the file, and closing with unsaved edits asks whether to save first.
 */
#include "FavoriteEditorWindow.h"

#include <libintl.h>

#include <algorithm>

#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELPicture.h"
#include "QELTrace.h"

using namespace LibQELData;

namespace {

// Column indices shared by every list store and both views' renderers; N_COLUMNS is the column
// count passed to gtk_list_store_new.
enum { COLUMN_ICON, COLUMN_NAME, N_COLUMNS };

// The function-local static builds the path on first use, not during static initialisation.
const std::string& FavoritesFile() {
  static const std::string path = CONFIG_FILE_DIR + FAVORITE;
  return path;
}

// Largest picture of a row: the size of the suite's own application pictures. A larger icon
// (a scalable one loads at 128 or more) would widen the icon column of the 200-pixel lists until
// the names are cut off.
constexpr int kMaxIconSize = 48;

// Row pictures come from the shared files a student can change: read safely, at their natural
// size up to kMaxIconSize, never enlarged.
constexpr QELPicture::Limits kRowIconLimits{QELPicture::kIconLimits.maxBytes,
                                            QELPicture::kIconLimits.maxPixels, false};

// Index of the view's selected row, or -1.
int SelectedRow(GtkWidget* view, GtkTreeIter* iter = nullptr) {
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  GtkTreeModel* model = nullptr;
  GtkTreeIter found;
  if (!gtk_tree_selection_get_selected(selection, &model, &found)) {
    return -1;
  }
  // iter is filled only when a row is selected, so callers must check for -1 before using it.
  if (iter) {
    *iter = found;
  }
  GtkTreePath* path = gtk_tree_model_get_path(model, &found);
  // The stores are flat lists, so the path has a single index, which is the row number.
  const int row = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return row;
}

}  // namespace

FavoriteEditorWindow::FavoriteEditorWindow()
    : window(nullptr),
      m_pAllAppTreeView(nullptr),
      m_pFavoriteTreeView(nullptr),
      m_iModified(0),
      m_pIPCStudentAPI(nullptr),
      m_pSelectedApp(nullptr),
      m_pSelectedFavorite(nullptr),
      m_pFavoriteData(nullptr),
      m_pAllAppVector(nullptr),
      m_pLumadeckData(nullptr) {
  QEL_TRACE();
  // The IPC handle is optional: on failure it stays null, and the save notification and the
  // destructor's uninitialise are then skipped.
  if (IPCAPI::InitializeQELLibrary(1, &m_pIPCStudentAPI) != 0) {
    m_pIPCStudentAPI = nullptr;
  }
  m_pFavoriteData = new CFavoriteData();
  m_pLumadeckData = new CLumadeckData();
  // Holds borrowed pointers into m_pLumadeckData's categories; entry i is row i of the left list.
  m_pAllAppVector = new std::vector<CApplicationInfo*>();
}

FavoriteEditorWindow::~FavoriteEditorWindow() {
  QEL_TRACE();
  if (m_pIPCStudentAPI) {
    IPCAPI::UninitializeQELLibrary(m_pIPCStudentAPI);
  }
  delete m_pFavoriteData;
  delete m_pLumadeckData;
  // The entries belong to the category data, deleted above.
  delete m_pAllAppVector;
}

GtkWidget* FavoriteEditorWindow::CreateWindow() {
  QEL_TRACE();
  GtkWidget* w = QELFrame::NewToolWindow("Edit Favorites", gettext("Edit Favorites"),
                                         QEL_RESOURCE_IMAGE_PATH + "favoriteeditor_main.png", 3,
                                         500, 286);
  // destroy clears the window pointer; delete-event sends a title-bar close through the same save
  // prompt as Cancel.
  g_signal_connect(w, "destroy", G_CALLBACK(WindowDestroyedStatic), this);
  g_signal_connect(w, "delete-event", G_CALLBACK(CloseWindowClickedStatic), this);
  return w;
}

GtkWidget* FavoriteEditorWindow::CreateTreeView() {
  QEL_TRACE();
  GtkWidget* view = gtk_tree_view_new();
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)),
                              GTK_SELECTION_SINGLE);
  // Each store given to these views must have the pixbuf column at COLUMN_ICON and the string
  // column at COLUMN_NAME.
  gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "",
                                              gtk_cell_renderer_pixbuf_new(), "pixbuf",
                                              COLUMN_ICON, NULL);
  gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "",
                                              gtk_cell_renderer_text_new(), "text", COLUMN_NAME,
                                              NULL);
  return view;
}

GtkWidget* FavoriteEditorWindow::CreateArrowButton(GtkArrowType arrow, GtkShadowType shadow) {
  QEL_TRACE();
  GtkWidget* button = gtk_button_new();
  gtk_container_add(GTK_CONTAINER(button), gtk_arrow_new(arrow, shadow));
  gtk_widget_set_size_request(button, 30, 30);
  return button;
}

int FavoriteEditorWindow::FavoriteEditorWindowInit() {
  QEL_TRACE();
  m_pSelectedApp = nullptr;
  m_pSelectedFavorite = nullptr;
  window = CreateWindow();
  // With no window nothing else is built, and the application's Init reports failure.
  if (!window) {
    return 1;
  }

  GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), vbox);
  GtkWidget* lists = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), lists, FALSE, TRUE, 0);

  // Every enabled application of the shell
  GtkWidget* left = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_size_request(left, 200, 240);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(left), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start(GTK_BOX(lists), left, TRUE, TRUE, 0);
  m_pAllAppTreeView = CreateTreeView();
  gtk_container_add(GTK_CONTAINER(left), m_pAllAppTreeView);
  InitAllAppTreeViewData(m_pAllAppTreeView);

  // Add and remove
  GtkWidget* addRemove = gtk_vbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(lists), addRemove, FALSE, FALSE, 10);
  GtkWidget* add = CreateArrowButton(GTK_ARROW_RIGHT, GTK_SHADOW_ETCHED_OUT);
  // 60 pixels of padding on each side separate the add arrow from the remove arrow below it.
  gtk_box_pack_start(GTK_BOX(addRemove), add, FALSE, FALSE, 60);
  GtkWidget* remove = CreateArrowButton(GTK_ARROW_LEFT, GTK_SHADOW_ETCHED_IN);
  gtk_box_pack_start(GTK_BOX(addRemove), remove, FALSE, FALSE, 0);

  // The favorites, in display order
  GtkWidget* right = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_size_request(right, 200, 240);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(right), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(lists), right);
  m_pFavoriteTreeView = CreateTreeView();
  gtk_container_add(GTK_CONTAINER(right), m_pFavoriteTreeView);
  InitFavoriteAppTreeViewData(m_pFavoriteTreeView);

  // Up and down
  GtkWidget* upDown = gtk_vbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(lists), upDown, FALSE, FALSE, 10);
  GtkWidget* up = CreateArrowButton(GTK_ARROW_UP, GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(upDown), up, FALSE, FALSE, 60);
  GtkWidget* down = CreateArrowButton(GTK_ARROW_DOWN, GTK_SHADOW_OUT);
  gtk_box_pack_start(GTK_BOX(upDown), down, FALSE, FALSE, 0);

  // Clear on the left; Cancel, Apply and OK from the right edge
  GtkWidget* buttons = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), buttons, TRUE, TRUE, 5);
  GtkWidget* clear = gtk_button_new_with_label(gettext("Clear"));
  QELFrame::SetMinimumSize(clear, 80, 28);
  gtk_box_pack_start(GTK_BOX(buttons), clear, FALSE, FALSE, 15);
  GtkWidget* cancel = gtk_button_new_with_label("Cancel");
  GtkWidget* apply = gtk_button_new_with_label("Apply");
  GtkWidget* ok = gtk_button_new_with_label("OK");
  // pack_end puts each button to the left of the ones already packed, so from left to right they
  // read OK, Apply, Cancel.
  for (GtkWidget* b : {cancel, apply, ok}) {
    QELFrame::SetMinimumSize(b, 80, 28);
    gtk_box_pack_end(GTK_BOX(buttons), b, FALSE, FALSE, 10);
  }

  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_pAllAppTreeView)), "changed",
                   G_CALLBACK(LeftSelectionChangedStatic), this);
  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_pFavoriteTreeView)), "changed",
                   G_CALLBACK(RightSelectionChangedStatic), this);
  // The right arrow copies the left selection into the favorites; the left arrow removes the
  // selected favorite.
  g_signal_connect(add, "clicked", G_CALLBACK(RightButtonClickedStatic), this);
  g_signal_connect(remove, "clicked", G_CALLBACK(LeftButtonClickedStatic), this);
  g_signal_connect(up, "clicked", G_CALLBACK(UpButtonClickedStatic), this);
  g_signal_connect(down, "clicked", G_CALLBACK(DownButtonClickedStatic), this);
  g_signal_connect(clear, "clicked", G_CALLBACK(ClearButtonClickedStatic), this);
  g_signal_connect(cancel, "clicked", G_CALLBACK(CancelButtonClickedStatic), this);
  g_signal_connect(apply, "clicked", G_CALLBACK(ApplyButtonClickedStatic), this);
  g_signal_connect(ok, "clicked", G_CALLBACK(OKButtonClickedStatic), this);
  // Longer translated labels widen the window rather than being cut off.
  QELFrame::FitToolWindow(window, 500, 286);
  QELFrame::SetDialogKeys(GTK_WINDOW(window), ok, cancel);
  return 0;
}

void FavoriteEditorWindow::AppendRow(GtkListStore* store, const CApplicationInfo* app) {
  QEL_TRACE();
  // The custom icon, else the default application icon; no picture when neither loads.
  GdkPixbuf* icon = m_Pictures.Get(app->GetCustomIcon(), kMaxIconSize, kMaxIconSize, kRowIconLimits);
  if (!icon) {
    icon = m_Pictures.Get(QEL_IMAGE_APP_DEFAULT_ICON, kMaxIconSize, kMaxIconSize, kRowIconLimits);
  }
  GtkTreeIter iter;
  gtk_list_store_append(store, &iter);
  // A null icon leaves the picture cell empty; the row still shows the name.
  gtk_list_store_set(store, &iter, COLUMN_ICON, icon, COLUMN_NAME, app->GetName().c_str(), -1);
}

void FavoriteEditorWindow::InitAllAppTreeViewData(GtkWidget* view) {
  QEL_TRACE();
  GtkListStore* store = gtk_list_store_new(N_COLUMNS, GDK_TYPE_PIXBUF, G_TYPE_STRING);
  m_pLumadeckData->LoadFromFile(CONFIG_FILE_DIR + LUMADECK);
  // Emptied before refilling, so its indices restart at 0 together with the new store's rows.
  m_pAllAppVector->clear();
  // Each enabled application once, at its first enabled occurrence in category order.
  for (CCategory* category : *m_pLumadeckData->GetPCategoryInfoList()) {
    if (!category) {
      continue;
    }
    for (CApplicationInfo* app : *category->GetPApplicationInfoList()) {
      if (!app || app->GetEnable() != 1) {
        continue;
      }
      // Compares by path. An application with the same path in two categories is listed once, at
      // its first enabled place.
      if (std::find_if(m_pAllAppVector->begin(), m_pAllAppVector->end(), CCompareAppPath(app)) !=
          m_pAllAppVector->end()) {
        continue;
      }
      m_pAllAppVector->push_back(app);
      AppendRow(store, app);
    }
  }
  gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
  g_object_unref(store);  // the view holds it
}

void FavoriteEditorWindow::InitFavoriteAppTreeViewData(GtkWidget* view) {
  QEL_TRACE();
  GtkListStore* store = gtk_list_store_new(N_COLUMNS, GDK_TYPE_PIXBUF, G_TYPE_STRING);
  m_pFavoriteData->LoadFromFile(FavoritesFile());
  for (CApplicationInfo* app : *m_pFavoriteData->GetPApplicationInfoList()) {
    if (app) {
      AppendRow(store, app);
    }
  }
  gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
  g_object_unref(store);  // the view holds it
}

void FavoriteEditorWindow::FavoriteEditorWindowShow() {
  QEL_TRACE();
  if (window) {
    gtk_widget_show_all(window);
  }
}

void FavoriteEditorWindow::FavoriteEditorWindowHide() {
  QEL_TRACE();
  if (window && gtk_widget_get_visible(window)) {
    gtk_widget_hide(window);
  }
}

void FavoriteEditorWindow::FavoriteEditorWindowClose() {
  QEL_TRACE();
  // Only forgets the pointer: CloseWindow or OK destroys the widget. After this, Show and Hide do
  // nothing.
  window = nullptr;
}

void FavoriteEditorWindow::LeftSelectionChanged(GtkWidget*) {
  QEL_TRACE();
  m_pSelectedApp = nullptr;
  const int row = SelectedRow(m_pAllAppTreeView);
  // The bounds check keeps a row the vector lacks from indexing past its end.
  if (row >= 0 && static_cast<size_t>(row) < m_pAllAppVector->size()) {
    m_pSelectedApp = (*m_pAllAppVector)[row];
  }
}

void FavoriteEditorWindow::RightSelectionChanged(GtkWidget*) {
  QEL_TRACE();
  m_pSelectedFavorite = nullptr;
  int row = SelectedRow(m_pFavoriteTreeView);
  if (row < 0) {
    return;
  }
  ApplicationInfoList* favorites = m_pFavoriteData->GetPApplicationInfoList();
  ApplicationInfoList::iterator it = favorites->begin();
  // The favorites list has no random access, so the iterator is advanced once per row. For
  // example, row 2 advances twice, and a row beyond the list ends at end().
  for (; row > 0 && it != favorites->end(); --row) {
    ++it;
  }
  if (it != favorites->end()) {
    m_pSelectedFavorite = *it;
  }
}

void FavoriteEditorWindow::RightButtonClicked(GtkWidget*) {
  QEL_TRACE();
  // Marked before the selection check, so a click with nothing selected still makes a later close
  // ask to save.
  m_iModified = 1;
  if (!m_pSelectedApp) {
    return;
  }
  ApplicationInfoList* favorites = m_pFavoriteData->GetPApplicationInfoList();
  const std::string& name = m_pSelectedApp->GetName();
  const bool samePath = std::find_if(favorites->begin(), favorites->end(),
                                     CCompareAppPath(m_pSelectedApp)) != favorites->end();
  const bool sameName =
      std::find_if(favorites->begin(), favorites->end(), [&name](const CApplicationInfo* f) {
        return f && f->GetName() == name;
      }) != favorites->end();
  // An application is refused when its path or its name is already among the favorites. A
  // different path with an identical name is therefore refused too.
  if (samePath || sameName) {
    ShowInformation(gettext("The application that you want to add to favorite is exist!"),
                    GTK_BUTTONS_OK);
    return;
  }
  // The favorite is a separate copy owned by the favorites list, so it does not depend on the
  // category data.
  CApplicationInfo* added = new CApplicationInfo();
  added->SetName(m_pSelectedApp->GetName());
  added->SetEnable(m_pSelectedApp->GetEnable());
  added->SetPath(m_pSelectedApp->GetPath());
  added->SetCustomIcon(m_pSelectedApp->GetCustomIcon());
  favorites->push_back(added);
  // Appended at the end of both the list and the store, so row indices stay aligned.
  AppendRow(GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(m_pFavoriteTreeView))), added);
}

void FavoriteEditorWindow::LeftButtonClicked(GtkWidget*) {
  QEL_TRACE();
  m_iModified = 1;
  if (!m_pSelectedFavorite) {
    return;
  }
  ApplicationInfoList* favorites = m_pFavoriteData->GetPApplicationInfoList();
  // Looks the entry up in the favorites list by path.
  ApplicationInfoList::iterator found = std::find_if(favorites->begin(), favorites->end(),
                                                     CCompareAppPath(m_pSelectedFavorite));
  if (found == favorites->end()) {
    return;
  }
  GtkTreeIter iter;
  // The selected row's tree iter is needed to remove that row from the store.
  if (SelectedRow(m_pFavoriteTreeView, &iter) < 0) {
    return;
  }
  CApplicationInfo* entry = *found;
  gtk_list_store_remove(GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(m_pFavoriteTreeView))),
                        &iter);
  // list::remove drops every element equal to this pointer before the entry is deleted.
  favorites->remove(entry);
  delete entry;
  // The removed row took the selection with it; nothing may point at the deleted entry.
  m_pSelectedFavorite = nullptr;
}

void FavoriteEditorWindow::MoveSelectedFavorite(int step) {
  QEL_TRACE();
  ApplicationInfoList* favorites = m_pFavoriteData->GetPApplicationInfoList();
  const int count = static_cast<int>(favorites->size());
  // With fewer than two entries there is nothing to swap.
  if (count < 2) {
    return;
  }
  GtkTreeIter current;
  const int row = SelectedRow(m_pFavoriteTreeView, &current);
  if (row < 0) {
    return;
  }
  const int target = row + step;
  // Edge moves are ignored. For example, row 0 with step -1 gives a target of -1, and the last row
  // with step +1 gives a target of count. row >= count guards a store longer than the list.
  if (target < 0 || target >= count || row >= count) {
    return;
  }

  ApplicationInfoList::iterator a = favorites->begin();
  // The step is ±1, so the two positions are adjacent: a is the upper one, b the one below. For
  // example, row 3 with step -1 gives target 2, a at 2, b at 3, and the two are swapped.
  std::advance(a, std::min(row, target));
  ApplicationInfoList::iterator b = std::next(a);
  std::iter_swap(a, b);

  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(m_pFavoriteTreeView));
  GtkTreeIter other;
  // The store is swapped at the same two positions as the list, keeping both in the same order.
  gtk_tree_model_iter_nth_child(model, &other, nullptr, target);
  gtk_list_store_swap(GTK_LIST_STORE(model), &current, &other);
  // The cursor selects the moved entry at its new row.
  GtkTreePath* path = gtk_tree_path_new_from_indices(target, -1);
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(m_pFavoriteTreeView), path, nullptr, TRUE);
  gtk_tree_path_free(path);
}

void FavoriteEditorWindow::UpButtonClicked(GtkWidget*) {
  QEL_TRACE();
  // Marked even when the move is refused at an edge.
  m_iModified = 1;
  MoveSelectedFavorite(-1);
}

void FavoriteEditorWindow::DownButtonClicked(GtkWidget*) {
  QEL_TRACE();
  m_iModified = 1;
  MoveSelectedFavorite(+1);
}

int FavoriteEditorWindow::ShowInformation(const std::string& text, GtkButtonsType buttons) {
  QEL_TRACE();
  // Returns the dialog's response, which callers compare with GTK_RESPONSE_OK.
  return QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT,
                                 GTK_MESSAGE_INFO, buttons, text);
}

bool FavoriteEditorWindow::SaveFavorites() {
  QEL_TRACE();
  // A nonzero result from Save2File means the file was not written.
  if (m_pFavoriteData->Save2File(FavoritesFile()) != 0) {
    CQELLog::WriteLine("Cannot save the favorites to " + FavoritesFile(), QEL_LOG_FAILURE, "",
                       false);
    QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT,
                            GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                            gettext("The favorites could not be saved. Please try again."));
    return false;
  }
  if (m_pIPCStudentAPI) {
    // Other programs are notified only after a successful write, and only when the IPC library
    // initialised.
    m_pIPCStudentAPI->PostMessage(0, QEL_BIN_FAVORITE_EDITOR);
  }
  return true;
}

void FavoriteEditorWindow::CloseWindow(FavoriteEditorWindow* editor) {
  QEL_TRACE();
  // The checks stop early. Unmodified: close without asking. Modified and the student picks
  // Cancel: close without saving. Modified, OK and the save succeeds: close. Only a failed save
  // keeps the window.
  if (editor->m_iModified == 1 &&
      editor->ShowInformation(
          gettext("One or more application has changed. Do you want to save them?"),
          GTK_BUTTONS_OK_CANCEL) == GTK_RESPONSE_OK &&
      !editor->SaveFavorites()) {
    return;  // nothing saved: the window stays so the student can try again or cancel
  }
  gtk_widget_destroy(editor->window);
}

// Each static trampoline receives the window object as user data and forwards to its member; a
// null pointer is ignored.
void FavoriteEditorWindow::LeftSelectionChangedStatic(GtkWidget* selection, void* self) {
  if (self) {
    static_cast<FavoriteEditorWindow*>(self)->LeftSelectionChanged(selection);
  }
}

void FavoriteEditorWindow::RightSelectionChangedStatic(GtkWidget* selection, void* self) {
  if (self) {
    static_cast<FavoriteEditorWindow*>(self)->RightSelectionChanged(selection);
  }
}

void FavoriteEditorWindow::RightButtonClickedStatic(GtkWidget* button, void* self) {
  if (self) {
    static_cast<FavoriteEditorWindow*>(self)->RightButtonClicked(button);
  }
}

void FavoriteEditorWindow::LeftButtonClickedStatic(GtkWidget* button, void* self) {
  if (self) {
    static_cast<FavoriteEditorWindow*>(self)->LeftButtonClicked(button);
  }
}

void FavoriteEditorWindow::UpButtonClickedStatic(GtkWidget* button, void* self) {
  if (self) {
    static_cast<FavoriteEditorWindow*>(self)->UpButtonClicked(button);
  }
}

void FavoriteEditorWindow::DownButtonClickedStatic(GtkWidget* button, void* self) {
  if (self) {
    static_cast<FavoriteEditorWindow*>(self)->DownButtonClicked(button);
  }
}

gboolean FavoriteEditorWindow::CloseWindowClickedStatic(GtkWidget*, GdkEvent*, void* self) {
  QEL_TRACE();
  // Both a title-bar close and Cancel go through CloseWindow, so both ask about unsaved edits.
  FavoriteEditorWindow* editor = static_cast<FavoriteEditorWindow*>(self);
  if (editor) {
    editor->CloseWindow(editor);
  }
  return TRUE;  // CloseWindow destroys the window itself, or keeps it after a failed save
}

void FavoriteEditorWindow::CancelButtonClickedStatic(GtkWidget*, void* self) {
  QEL_TRACE();
  FavoriteEditorWindow* editor = static_cast<FavoriteEditorWindow*>(self);
  if (editor) {
    editor->CloseWindow(editor);
  }
}

void FavoriteEditorWindow::ClearButtonClickedStatic(GtkWidget*, void* self) {
  QEL_TRACE();
  FavoriteEditorWindow* editor = static_cast<FavoriteEditorWindow*>(self);
  if (!editor) {
    return;
  }
  // Marked even when the list is already empty or the student declines, so a later close still
  // asks to save.
  editor->m_iModified = 1;
  if (editor->m_pFavoriteData->GetPApplicationInfoList()->empty()) {
    return;
  }
  if (editor->ShowInformation(gettext("Are you sure you want to clear the favorite list?"),
                              GTK_BUTTONS_OK_CANCEL) != GTK_RESPONSE_OK) {
    return;
  }
  // The data object deletes the old list and its entries, so nothing may point at them.
  editor->m_pSelectedFavorite = nullptr;
  // The list and the store are both emptied, keeping them aligned at zero rows.
  editor->m_pFavoriteData->SetPApplicationInfoList(new ApplicationInfoList());
  gtk_list_store_clear(
      GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(editor->m_pFavoriteTreeView))));
}

void FavoriteEditorWindow::ApplyButtonClickedStatic(GtkWidget*, void* self) {
  QEL_TRACE();
  FavoriteEditorWindow* editor = static_cast<FavoriteEditorWindow*>(self);
  if (!editor) {
    return;
  }
  // Cleared before saving so that only a failed save leaves the edits marked unsaved.
  editor->m_iModified = 0;
  // What could not be written is still unsaved: a later close asks again.
  if (!editor->SaveFavorites()) {
    editor->m_iModified = 1;
  }
}

void FavoriteEditorWindow::OKButtonClickedStatic(GtkWidget*, void* self) {
  QEL_TRACE();
  FavoriteEditorWindow* editor = static_cast<FavoriteEditorWindow*>(self);
  if (!editor) {
    return;
  }
  // OK saves without asking and closes only when the write succeeds; on failure the window and
  // m_iModified stay as they were.
  if (editor->SaveFavorites()) {
    gtk_widget_destroy(editor->window);
  }
}

void FavoriteEditorWindow::WindowDestroyedStatic(GtkWidget*, void* self) {
  QEL_TRACE();
  FavoriteEditorWindow* editor = static_cast<FavoriteEditorWindow*>(self);
  if (editor) {
    // After this, Show, Hide and Close find no widget to act on.
    editor->window = nullptr;
  }
}
