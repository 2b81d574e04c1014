// "Search Program": the programs installed on the machine, filtered as the administrator types.
// The chosen program's command is shown so it can be copied, and it can be added to a category
// of the shell-settings editor that is open (see EditorLink.h).
//
// The window and everything behind it (Impl) free themselves when the window closes: the
// "destroy" handler deletes the Impl and tells the public object, which then holds nothing.
// Deleting the public object while the window is open closes it, after disconnecting every
// handler, so nothing calls into freed memory; deleting it after the window closed is harmless.
// Main thread only, with the GDK lock held.
#include <libintl.h>

#include <vector>

#include "DialogUtil.h"
#include "EditorLink.h"
#include "GuiText.h"
#include "LibQELDataCommon.h"
#include "LibQELGUI.h"
#include "ProgramCatalog.h"
#include "SearchProgramWindow.h"
#include "QELTrace.h"

namespace LibQELGUI {

namespace {

enum { COLUMN_ICON, COLUMN_NAME, COLUMN_COMMAND, COLUMN_INDEX, N_COLUMNS };

constexpr int kListIconSize = 24;
constexpr int kShellIconSize = 48;
const char* const kFilterKey = "qel-filter-text";
const char* const kSearchKey = "qel-search-text";

// The file of an icon given by its path in the entry; "" for a themed icon.
std::string FileOfIcon(GIcon* icon) {
  if (!G_IS_FILE_ICON(icon)) {
    return "";
  }
  gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
  std::string file = path != nullptr ? path : "";
  g_free(path);
  return file;
}

GdkPixbuf* PixbufFor(GIcon* icon) {
  if (icon == nullptr) {
    return nullptr;
  }
  // A file is read directly (GTK's icon lookup keeps a copy of its name for ever).
  if (G_IS_FILE_ICON(icon)) {
    return LoadIconFile(FileOfIcon(icon), kListIconSize);
  }
  GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), icon,
                                                     kListIconSize, GTK_ICON_LOOKUP_FORCE_SIZE);
  if (info == nullptr) {
    return nullptr;
  }
  GdkPixbuf* pixbuf = gtk_icon_info_load_icon(info, nullptr);
  gtk_icon_info_free(info);
  return pixbuf;
}

// A picture file for the shell's button: a bitmap where the theme has one, since the shell
// loads whatever file it is given.
std::string IconFileFor(GIcon* icon) {
  if (icon == nullptr) {
    return "";
  }
  if (G_IS_FILE_ICON(icon)) {
    return FileOfIcon(icon);
  }
  for (GtkIconLookupFlags flags : {GTK_ICON_LOOKUP_NO_SVG, static_cast<GtkIconLookupFlags>(0)}) {
    GtkIconInfo* info =
        gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), icon, kShellIconSize, flags);
    if (info == nullptr) {
      continue;
    }
    const gchar* path = gtk_icon_info_get_filename(info);
    std::string file = path != nullptr ? path : "";
    gtk_icon_info_free(info);
    if (!file.empty()) {
      return file;
    }
  }
  return "";
}

// Visible rows of the filtered list; reads only the model, so no object of ours is needed.
gboolean row_visible_cb(GtkTreeModel* model, GtkTreeIter* iter, gpointer filterModel) {
  const char* wanted = static_cast<const char*>(g_object_get_data(G_OBJECT(filterModel), kFilterKey));
  if (wanted == nullptr || *wanted == '\0') {
    return TRUE;
  }
  gint index = -1;
  gtk_tree_model_get(model, iter, COLUMN_INDEX, &index, -1);
  auto* texts = static_cast<std::vector<FoundProgram>*>(g_object_get_data(G_OBJECT(model), kSearchKey));
  return texts != nullptr && index >= 0 && index < static_cast<int>(texts->size()) &&
         MatchesFilter((*texts)[index], wanted);
}

}  // namespace

struct CSearchProgramForWardkit::Impl {
  explicit Impl(CSearchProgramForWardkit* self) : owner(self) {}
  ~Impl();

  void Show(GtkWidget* parent, int x, int y);
  // Frees this, and tells the public object (a nested class may reach its inside).
  void OnDialogDestroyed() {
    dialogGone = true;
    if (owner != nullptr) {
      owner->m_pImpl = nullptr;
    }
    delete this;
  }

  void Build();
  GtkWidget* BuildTargetRow();
  void Connect(gpointer object, const char* signal, GCallback callback);
  void RefreshTarget();
  void FilterChanged();
  void SelectionChanged();
  int ChosenProgram() const;
  void AddChosen();

  CSearchProgramForWardkit* owner;  // the public object, or null when the library opened it
  bool dialogGone = false;
  unsigned listener = 0;
  std::vector<FoundProgram>* programs = nullptr;  // owned by the store (kSearchKey)
  std::vector<GObject*> connected;                 // objects with handlers that take this

  GtkWidget* dialog = nullptr;  // weak
  GtkListStore* store = nullptr;
  GtkTreeModel* filter = nullptr;
  GtkWidget* filterEntry = nullptr;
  GtkWidget* tree = nullptr;
  GtkWidget* commandEntry = nullptr;
  GtkWidget* categoryCombo = nullptr;
  GtkWidget* addButton = nullptr;
  GtkWidget* hintLabel = nullptr;
  GtkWidget* statusLabel = nullptr;
  int comboEntries = 0;
};

namespace {

using Impl = CSearchProgramForWardkit::Impl;

void filter_changed_cb(GtkEditable*, gpointer self) { static_cast<Impl*>(self)->FilterChanged(); }
void selection_changed_cb(GtkTreeSelection*, gpointer self) {
  static_cast<Impl*>(self)->SelectionChanged();
}
void row_activated_cb(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer self) {
  static_cast<Impl*>(self)->AddChosen();
}
void add_clicked_cb(GtkButton*, gpointer self) { static_cast<Impl*>(self)->AddChosen(); }
void response_cb(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// The window is closing: what is behind it goes with it.
void destroy_cb(GtkWidget*, gpointer self) {
  static_cast<Impl*>(self)->OnDialogDestroyed();
}

}  // namespace

Impl::~Impl() {
  if (listener != 0) {
    EditorLink::RemoveListener(listener);
  }
  for (GObject* object : connected) {
    g_signal_handlers_disconnect_by_data(object, this);
  }
  if (dialog != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
    if (!dialogGone) {
      gtk_widget_destroy(dialog);
    }
  }
}

void Impl::Connect(gpointer object, const char* signal, GCallback callback) {
  g_signal_connect(object, signal, callback, this);
  connected.push_back(G_OBJECT(object));
}

void Impl::Build() {
  const char* domain = GuiTextDomain();
  dialog = gtk_dialog_new();
  g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
  gtk_window_set_title(GTK_WINDOW(dialog), dgettext(domain, "Search Program"));
  SetDialogIdentity(GTK_WINDOW(dialog), "Search Program", LibQELData::QEL_WARDKIT_ICON);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 640, 520);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  GtkWidget* box = gtk_vbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 6);
  gtk_box_pack_start(GTK_BOX(content), box, TRUE, TRUE, 0);

  // What to look for.
  GtkWidget* fields = gtk_table_new(1, 2, FALSE);
  filterEntry = AttachEntryRow(GTK_TABLE(fields), 0, dgettext(domain, "Search:"), "search-filter");
  gtk_box_pack_start(GTK_BOX(box), fields, FALSE, FALSE, 0);

  // The programs: icon, name, command; the store owns the list the filter reads.
  programs = new std::vector<FoundProgram>(ListInstalledPrograms());
  store = gtk_list_store_new(N_COLUMNS, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
  g_object_set_data_full(G_OBJECT(store), kSearchKey, programs, [](gpointer p) {
    delete static_cast<std::vector<FoundProgram>*>(p);
  });
  for (size_t i = 0; i < programs->size(); ++i) {
    const FoundProgram& program = (*programs)[i];
    GdkPixbuf* icon = PixbufFor(program.icon.get());
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    gtk_list_store_set(store, &iter, COLUMN_ICON, icon, COLUMN_NAME, program.name.c_str(),
                       COLUMN_COMMAND, program.command.c_str(), COLUMN_INDEX,
                       static_cast<int>(i), -1);
    if (icon != nullptr) {
      g_object_unref(icon);
    }
  }
  filter = gtk_tree_model_filter_new(GTK_TREE_MODEL(store), nullptr);
  g_object_unref(store);  // the filter holds it
  gtk_tree_model_filter_set_visible_func(GTK_TREE_MODEL_FILTER(filter), row_visible_cb, filter,
                                         nullptr);
  tree = gtk_tree_view_new_with_model(filter);
  g_object_unref(filter);  // the view holds it
  gtk_widget_set_name(tree, "search-list");
  gtk_tree_view_append_column(
      GTK_TREE_VIEW(tree), gtk_tree_view_column_new_with_attributes(
                               "", gtk_cell_renderer_pixbuf_new(), "pixbuf", COLUMN_ICON, nullptr));
  for (auto column : {std::make_pair(dgettext(domain, "Name"), COLUMN_NAME),
                      std::make_pair(dgettext(domain, "Command"), COLUMN_COMMAND)}) {
    GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(
        column.first, gtk_cell_renderer_text_new(), "text", column.second, nullptr);
    gtk_tree_view_column_set_resizable(col, TRUE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(tree), col);
  }
  gtk_box_pack_start(GTK_BOX(box), NewScrolledTree(tree, 600, 300), TRUE, TRUE, 0);

  // The chosen program's command, selectable so it can be copied.
  GtkWidget* commandRow = gtk_table_new(1, 2, FALSE);
  commandEntry = AttachEntryRow(GTK_TABLE(commandRow), 0, dgettext(domain, "Command:"),
                                "search-command");
  gtk_editable_set_editable(GTK_EDITABLE(commandEntry), FALSE);
  gtk_box_pack_start(GTK_BOX(box), commandRow, FALSE, FALSE, 0);

  gtk_box_pack_start(GTK_BOX(box), BuildTargetRow(), FALSE, FALSE, 0);
  statusLabel = gtk_label_new("");
  gtk_widget_set_name(statusLabel, "search-status");
  gtk_misc_set_alignment(GTK_MISC(statusLabel), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(box), statusLabel, FALSE, FALSE, 0);

  GtkWidget* close = gtk_dialog_add_button(GTK_DIALOG(dialog), dgettext(domain, "Close"),
                                           GTK_RESPONSE_CLOSE);
  gtk_widget_set_name(close, "search-close");

  // Signals last.
  Connect(filterEntry, "changed", G_CALLBACK(filter_changed_cb));
  Connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), "changed",
          G_CALLBACK(selection_changed_cb));
  Connect(tree, "row-activated", G_CALLBACK(row_activated_cb));
  Connect(addButton, "clicked", G_CALLBACK(add_clicked_cb));
  Connect(dialog, "response", G_CALLBACK(response_cb));
  Connect(dialog, "destroy", G_CALLBACK(destroy_cb));
  listener = EditorLink::AddListener([this] { RefreshTarget(); });
  gtk_widget_show_all(content);
  RefreshTarget();  // after showing all: it hides the hint when an editor is open
  FilterChanged();
}

GtkWidget* Impl::BuildTargetRow() {
  const char* domain = GuiTextDomain();
  GtkWidget* box = gtk_vbox_new(FALSE, 2);
  GtkWidget* row = gtk_hbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(row), gtk_label_new(dgettext(domain, "Add to category:")), FALSE,
                     FALSE, 0);
  categoryCombo = gtk_combo_box_new_text();
  gtk_widget_set_name(categoryCombo, "search-category");
  gtk_box_pack_start(GTK_BOX(row), categoryCombo, TRUE, TRUE, 0);
  addButton = NewNamedButton(dgettext(domain, "Add to Shell Settings"), "search-add");
  gtk_box_pack_start(GTK_BOX(row), addButton, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  hintLabel = gtk_label_new(dgettext(domain, "Open Shell Settings to add a program to one of its "
                                             "categories; the command above can be copied."));
  gtk_widget_set_name(hintLabel, "search-hint");
  gtk_label_set_line_wrap(GTK_LABEL(hintLabel), TRUE);
  gtk_widget_set_size_request(hintLabel, 600, -1);
  gtk_misc_set_alignment(GTK_MISC(hintLabel), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(box), hintLabel, FALSE, FALSE, 0);
  return box;
}

void Impl::RefreshTarget() {
  ProgramTarget* editor = EditorLink::Current();
  for (; comboEntries > 0; --comboEntries) {
    gtk_combo_box_remove_text(GTK_COMBO_BOX(categoryCombo), comboEntries - 1);
  }
  if (editor != nullptr) {
    for (const std::string& name : editor->CategoryNames()) {
      gtk_combo_box_append_text(GTK_COMBO_BOX(categoryCombo), name.c_str());
      ++comboEntries;
    }
    const int selected = editor->SelectedCategory();
    gtk_combo_box_set_active(GTK_COMBO_BOX(categoryCombo),
                             selected >= 0 ? selected : (comboEntries > 0 ? 0 : -1));
  }
  const bool canAdd = editor != nullptr && comboEntries > 0;
  gtk_widget_set_sensitive(categoryCombo, canAdd);
  gtk_widget_set_sensitive(addButton, canAdd && ChosenProgram() >= 0);
  if (editor == nullptr) {
    gtk_widget_show(hintLabel);
  } else {
    gtk_widget_hide(hintLabel);
  }
}

void Impl::FilterChanged() {
  g_object_set_data_full(G_OBJECT(filter), kFilterKey,
                         g_strdup(gtk_entry_get_text(GTK_ENTRY(filterEntry))), g_free);
  gtk_tree_model_filter_refilter(GTK_TREE_MODEL_FILTER(filter));
  const int shown = gtk_tree_model_iter_n_children(filter, nullptr);
  gchar* text = g_strdup_printf(
      dngettext(GuiTextDomain(), "%d program found.", "%d programs found.", shown), shown);
  gtk_label_set_text(GTK_LABEL(statusLabel), text);
  g_free(text);
}

int Impl::ChosenProgram() const {
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), &model,
                                       &iter)) {
    return -1;
  }
  gint index = -1;
  gtk_tree_model_get(model, &iter, COLUMN_INDEX, &index, -1);
  return index;
}

void Impl::SelectionChanged() {
  const int chosen = ChosenProgram();
  gtk_entry_set_text(GTK_ENTRY(commandEntry),
                     chosen >= 0 ? (*programs)[chosen].command.c_str() : "");
  gtk_widget_set_sensitive(addButton, chosen >= 0 && EditorLink::Current() != nullptr &&
                                          comboEntries > 0);
}

void Impl::AddChosen() {
  const int chosen = ChosenProgram();
  ProgramTarget* editor = EditorLink::Current();
  const int category = gtk_combo_box_get_active(GTK_COMBO_BOX(categoryCombo));
  if (chosen < 0 || editor == nullptr || category < 0) {
    return;
  }
  const FoundProgram& program = (*programs)[chosen];
  std::string message;
  if (!editor->AddProgram(category, program.name, program.command,
                          IconFileFor(program.icon.get()), message)) {
    RunMessage(dialog, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
               dgettext(GuiTextDomain(), "The program could not be added."), message);
    return;
  }
  gchar* category_name = gtk_combo_box_get_active_text(GTK_COMBO_BOX(categoryCombo));
  gchar* text = g_strdup_printf(dgettext(GuiTextDomain(), "\"%s\" was added to \"%s\"."),
                                program.name.c_str(), category_name != nullptr ? category_name : "");
  gtk_label_set_text(GTK_LABEL(statusLabel), text);
  g_free(text);
  g_free(category_name);
}

void Impl::Show(GtkWidget* parent, int x, int y) {
  PlaceDialog(GTK_WINDOW(dialog), parent, x, y);
  // A transient window joins its parent's group, and the open editor's group is held by the
  // editor's modal grab: a group of its own keeps the search usable beside the editor.
  GtkWindowGroup* own = gtk_window_group_new();
  gtk_window_group_add_window(own, GTK_WINDOW(dialog));
  g_object_unref(own);  // the window holds it
  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

void OpenProgramSearch(GtkWidget* parent) {
  auto* impl = new CSearchProgramForWardkit::Impl(nullptr);
  impl->Build();
  impl->Show(parent, 0, 0);
}

CSearchProgramForWardkit::CSearchProgramForWardkit() : m_pImpl(nullptr) { QEL_TRACE(); }

CSearchProgramForWardkit::~CSearchProgramForWardkit() {
  QEL_TRACE();
  if (m_pImpl != nullptr) {
    m_pImpl->owner = nullptr;
    delete m_pImpl;  // closes the window
  }
}

int CSearchProgramForWardkit::InitDialog() {
  QEL_TRACE();
  // Also after the window closed: the same object opens a new one.
  if (m_pImpl == nullptr) {
    m_pImpl = new Impl(this);
    m_pImpl->Build();
  }
  return 0;
}

void CSearchProgramForWardkit::HideDialog() {
  QEL_TRACE();
  if (m_pImpl != nullptr) {
    gtk_widget_hide(m_pImpl->dialog);
  }
}

int CSearchProgramForWardkit::ShowDialog(GtkWidget* parent, int x, int y) {
  QEL_TRACE();
  if (m_pImpl == nullptr) {
    return -1;
  }
  m_pImpl->Show(parent, x, y);
  return 0;
}

}  // namespace LibQELGUI
