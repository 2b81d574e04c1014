/*
 * Keeps the connected class in a list store shown by a multi-selection tree view, with a map from
 * student ID to the row's iterator so each update by ID reaches its row directly. Add, Remove,
 * SetAll and Clear change the store and the map together, so both hold the same students. Fill and
 * SetLocked write a row's columns, and ShowAnswers marks the outcome of the last action. The store
 * sorts itself by name through CompareRows, and the selection read by SelectedIds is what the
 * window's "selected" actions act on.
 */
#include "ClassList.h"

#include "TeacherLog.h"
#include "TeacherText.h"

namespace TeacherClass {

namespace {

// The shell tray's padlocks, drawn from the same pictures at the same size, installed with the
// teacher's package (which does not need the student's).
const std::string kImageDir = QEL_ROOT "/usr/share/qelvane-teacher/";

// Loads one padlock from the installed image folder. On failure it logs the reason and returns
// null, so the lock column then shows only the word and the destructor skips the unref.
GdkPixbuf* LoadPicture(const std::string& name) {
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file((kImageDir + name).c_str(), &error);
  if (picture == nullptr) {
    Teacher::LogFailure("the class window shows no padlock: " + std::string(error->message));
    g_error_free(error);
  }
  return picture;
}

// Orders rows by name with locale collation, treating a missing name as empty, then by ID on a
// tie. For example, two students named "Ana" with IDs "s1" and "s2" stay in that order. g_strcmp0
// also accepts null IDs.
gint CompareRows(GtkTreeModel* model, GtkTreeIter* a, GtkTreeIter* b, gpointer) {
  gchar *nameA, *nameB, *idA, *idB;
  gtk_tree_model_get(model, a, ClassList::COL_NAME, &nameA, ClassList::COL_ID, &idA, -1);
  gtk_tree_model_get(model, b, ClassList::COL_NAME, &nameB, ClassList::COL_ID, &idB, -1);
  gint order = g_utf8_collate(nameA != nullptr ? nameA : "", nameB != nullptr ? nameB : "");
  if (order == 0) {
    order = g_strcmp0(idA, idB);
  }
  g_free(nameA);
  g_free(nameB);
  g_free(idA);
  g_free(idB);
  return order;
}

// since is in microseconds since the epoch, so it is divided down to seconds first; a time GLib
// cannot represent gives an empty text.
std::string SinceText(gint64 since) {
  GDateTime* when = g_date_time_new_from_unix_local(since / G_USEC_PER_SEC);
  if (when == nullptr) {
    return "";
  }
  GDateTime* now = g_date_time_new_now_local();
  // Today means the same year and the same day of the year in local time, so a student who
  // connected yesterday is shown with the date as well.
  const bool today = g_date_time_get_year(now) == g_date_time_get_year(when) &&
                     g_date_time_get_day_of_year(now) == g_date_time_get_day_of_year(when);
  // TRANSLATORS: the time a student connected today (strftime format), and on another day.
  gchar* text = g_date_time_format(when, today ? _("%H:%M:%S") : _("%Y-%m-%d %H:%M"));
  std::string result = text != nullptr ? text : "";
  g_free(text);
  g_date_time_unref(now);
  g_date_time_unref(when);
  return result;
}

}  // namespace

// The store's types follow the Column enum in order: three strings, the pixbuf, three strings,
// then the two booleans.
ClassList::ClassList()
    : m_pStore(gtk_list_store_new(N_COLUMNS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                  GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                  G_TYPE_BOOLEAN, G_TYPE_BOOLEAN)),
      m_pView(gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_pStore))),
      m_pLocked(LoadPicture("padlock_closed.png")),
      m_pUnlocked(LoadPicture("padlock_open.png")) {
  // The view starts out floating. Sinking it gives ClassList a reference of its own, which the
  // destructor drops, whatever container the window puts the view in.
  g_object_ref_sink(m_pView);
  gtk_widget_set_name(m_pView, "class-list");
  // The sort function is registered under the COL_NAME sort ID and made active at once, so every
  // row that is inserted or changed is placed by CompareRows.
  gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(m_pStore), COL_NAME, CompareRows, nullptr,
                                  nullptr);
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(m_pStore), COL_NAME, GTK_SORT_ASCENDING);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_pView)),
                              GTK_SELECTION_MULTIPLE);
  gtk_tree_view_set_rules_hint(GTK_TREE_VIEW(m_pView), TRUE);
  gtk_tree_view_set_search_column(GTK_TREE_VIEW(m_pView), COL_NAME);
  AddColumns();
}

ClassList::~ClassList() {
  g_object_unref(m_pView);
  g_object_unref(m_pStore);
  if (m_pLocked != nullptr) {
    g_object_unref(m_pLocked);
  }
  if (m_pUnlocked != nullptr) {
    g_object_unref(m_pUnlocked);
  }
}

void ClassList::AddColumns() {
  GtkTreeView* view = GTK_TREE_VIEW(m_pView);
  struct TextColumn {
    const char* title;
    int column;
  };
  const TextColumn texts[] = {
      {N_("Student ID"), COL_ID}, {N_("Name"), COL_NAME}, {N_("Machine"), COL_HOST}};
  for (const TextColumn& text : texts) {
    GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
        _(text.title), gtk_cell_renderer_text_new(), "text", text.column, nullptr);
    gtk_tree_view_column_set_resizable(column, TRUE);
    gtk_tree_view_append_column(view, column);
  }
  // The padlock and its word, in one column.
  GtkTreeViewColumn* lock = gtk_tree_view_column_new();
  gtk_tree_view_column_set_title(lock, _("Lock"));
  GtkCellRenderer* picture = gtk_cell_renderer_pixbuf_new();
  gtk_tree_view_column_pack_start(lock, picture, FALSE);
  gtk_tree_view_column_add_attribute(lock, picture, "pixbuf", COL_PADLOCK);
  GtkCellRenderer* word = gtk_cell_renderer_text_new();
  gtk_tree_view_column_pack_start(lock, word, TRUE);
  gtk_tree_view_column_add_attribute(lock, word, "text", COL_LOCK_TEXT);
  gtk_tree_view_append_column(view, lock);

  gtk_tree_view_append_column(
      view, gtk_tree_view_column_new_with_attributes(
                _("Connected since"), gtk_cell_renderer_text_new(), "text", COL_SINCE, nullptr));
  // A student who did not answer stands out in red.
  GtkCellRenderer* answer = gtk_cell_renderer_text_new();
  // Red and bold are set on the renderer for every row, but "foreground-set" and "weight-set"
  // follow COL_ANSWER_FAILED, so only a row whose answer failed shows them.
  g_object_set(answer, "foreground", "#c01c28", "weight", PANGO_WEIGHT_BOLD, nullptr);
  gtk_tree_view_append_column(
      view, gtk_tree_view_column_new_with_attributes(_("Last answer"), answer, "text", COL_ANSWER,
                                                     "foreground-set", COL_ANSWER_FAILED,
                                                     "weight-set", COL_ANSWER_FAILED, nullptr));
}

// Writing a row clears the answer of an earlier action. The lock goes through SetLocked, which
// looks the ID up in m_Rows, so the row must already be in the map.
void ClassList::Fill(GtkTreeIter* iter, const Teacher::ClassMember& student) {
  gtk_list_store_set(m_pStore, iter, COL_ID, student.id.c_str(), COL_NAME, student.name.c_str(),
                     COL_HOST, student.host.c_str(), COL_SINCE, SinceText(student.since).c_str(),
                     COL_ANSWER, "", COL_ANSWER_FAILED, FALSE, -1);
  SetLocked(student.id, student.locked);
}

// Duplicate IDs in students give one row, which the later entry fills.
void ClassList::SetAll(const std::vector<Teacher::ClassMember>& students) {
  Clear();
  for (const Teacher::ClassMember& student : students) {
    Add(student);
  }
}

// A student who is already listed is filled again in place instead of getting a second row.
void ClassList::Add(const Teacher::ClassMember& student) {
  auto found = m_Rows.find(student.id);
  if (found != m_Rows.end()) {
    Fill(&found->second, student);
    return;
  }
  GtkTreeIter iter;
  gtk_list_store_insert_with_values(m_pStore, &iter, -1, COL_ID, student.id.c_str(), COL_NAME,
                                    student.name.c_str(), -1);
  // The iterator enters the map before Fill, because Fill's SetLocked finds the row through it.
  m_Rows[student.id] = iter;
  Fill(&m_Rows[student.id], student);
}

void ClassList::Remove(const std::string& id) {
  auto found = m_Rows.find(id);
  if (found == m_Rows.end()) {
    return;
  }
  // The row goes while its iterator is still in the map, then the entry is erased. An unknown ID
  // changes nothing.
  gtk_list_store_remove(m_pStore, &found->second);
  m_Rows.erase(found);
}

void ClassList::SetLocked(const std::string& id, bool locked) {
  auto found = m_Rows.find(id);
  if (found == m_Rows.end()) {
    return;
  }
  // The flag, the picture and the word change in one call, so the three lock columns always agree.
  gtk_list_store_set(m_pStore, &found->second, COL_LOCKED, locked, COL_PADLOCK,
                     locked ? m_pLocked : m_pUnlocked, COL_LOCK_TEXT,
                     locked ? _("locked") : _("unlocked"), -1);
}

void ClassList::Clear() {
  gtk_list_store_clear(m_pStore);
  m_Rows.clear();
}

std::vector<std::string> ClassList::SelectedIds() const {
  std::vector<std::string> ids;
  // The selection gives tree paths. Each is turned back into an iterator to read the ID, and a
  // path that no longer resolves is skipped.
  GList* rows = gtk_tree_selection_get_selected_rows(
      gtk_tree_view_get_selection(GTK_TREE_VIEW(m_pView)), nullptr);
  for (GList* l = rows; l != nullptr; l = l->next) {
    GtkTreeIter iter;
    if (gtk_tree_model_get_iter(GTK_TREE_MODEL(m_pStore), &iter,
                                static_cast<GtkTreePath*>(l->data))) {
      gchar* id = nullptr;
      gtk_tree_model_get(GTK_TREE_MODEL(m_pStore), &iter, COL_ID, &id, -1);
      if (id != nullptr) {
        ids.emplace_back(id);
      }
      g_free(id);
    }
  }
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  return ids;
}

// The IDs come in the map's order, which is sorted by ID rather than by the names the view shows.
std::vector<std::string> ClassList::AllIds() const {
  std::vector<std::string> ids;
  for (const auto& row : m_Rows) {
    ids.push_back(row.first);
  }
  return ids;
}

std::string ClassList::NameOf(const std::string& id) const {
  auto found = m_Rows.find(id);
  if (found == m_Rows.end()) {
    return id;
  }
  GtkTreeIter iter = found->second;
  gchar* name = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(m_pStore), &iter, COL_NAME, &name, -1);
  std::string result = name != nullptr ? name : id;
  g_free(name);
  return result;
}

void ClassList::ShowAnswers(const std::vector<std::string>& ids,
                            const std::set<std::string>& unconfirmed) {
  // Every row loses its earlier answer first, so afterwards only this action's students show one.
  // IDs that have left meanwhile are skipped.
  for (auto& row : m_Rows) {
    gtk_list_store_set(m_pStore, &row.second, COL_ANSWER, "", COL_ANSWER_FAILED, FALSE, -1);
  }
  for (const std::string& id : ids) {
    auto found = m_Rows.find(id);
    if (found == m_Rows.end()) {
      continue;
    }
    const bool failed = unconfirmed.count(id) != 0;
    gtk_list_store_set(m_pStore, &found->second, COL_ANSWER,
                       failed ? _("did not answer") : _("confirmed"), COL_ANSWER_FAILED, failed,
                       -1);
  }
}

}  // namespace TeacherClass
