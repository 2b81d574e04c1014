// The class as a list: one row per connected student (ID, name, machine, lock state with the
// shell tray's padlock, connected since, the answer to the last action), sorted by name.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "TeacherService.h"

namespace TeacherClass {

class ClassList {
 public:
  // The model's columns, in the order the view shows the texts.
  enum Column {
    COL_ID,
    COL_NAME,
    COL_HOST,
    COL_PADLOCK,    // GdkPixbuf
    COL_LOCK_TEXT,  // "locked" / "unlocked", translated
    COL_SINCE,
    COL_ANSWER,
    COL_ANSWER_FAILED,  // gboolean: the answer is shown as a failure
    COL_LOCKED,         // gboolean
    N_COLUMNS
  };

  ClassList();
  ~ClassList();
  ClassList(const ClassList&) = delete;
  ClassList& operator=(const ClassList&) = delete;

  // The tree view, named "class-list".
  GtkWidget* view() const { return m_pView; }

  void SetAll(const std::vector<Teacher::ClassMember>& students);
  void Add(const Teacher::ClassMember& student);
  void Remove(const std::string& id);
  void SetLocked(const std::string& id, bool locked);
  void Clear();

  size_t Count() const { return m_Rows.size(); }
  bool Has(const std::string& id) const { return m_Rows.count(id) != 0; }
  std::vector<std::string> SelectedIds() const;
  std::vector<std::string> AllIds() const;
  // The student's name, or the ID itself for one who is not in the list.
  std::string NameOf(const std::string& id) const;
  // Shows each of ids (those still listed) as confirmed, or as not answering when in unconfirmed;
  // the other rows lose the answer of an earlier action.
  void ShowAnswers(const std::vector<std::string>& ids, const std::set<std::string>& unconfirmed);

 private:
  void Fill(GtkTreeIter* iter, const Teacher::ClassMember& student);
  void AddColumns();

  GtkListStore* m_pStore;
  GtkWidget* m_pView;
  GdkPixbuf* m_pLocked;
  GdkPixbuf* m_pUnlocked;
  // A list store's iterators stay valid while their rows exist.
  std::map<std::string, GtkTreeIter> m_Rows;
};

}  // namespace TeacherClass
