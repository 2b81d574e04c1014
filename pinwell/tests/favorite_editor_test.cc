// Pinwell's window with real settings files in the staged root: the two lists, the arrow
// buttons, Clear, Apply, OK, the close question, and the save with its message to the shell.
#include <gtest/gtest.h>

#include "FavoriteEditorWindow.h"
#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "gui_util.h"
#include "ipc_daemon.h"
#include "log_watch.h"
#include "message_listener.h"

namespace {

using namespace LibQELData;
using QelTest::DialogAnswerer;
using Names = std::vector<std::string>;

// Both fixture files sit in the configuration directory that the window reads during Init, so
// every test writes them before calling Open.
const std::string kLumadeckXml = CONFIG_FILE_DIR + LUMADECK;
const std::string kFavoriteXml = CONFIG_FILE_DIR + FAVORITE;
// These are the exact texts the window shows. DialogAnswerer records each dialog's text, so a
// change in wording fails these tests.
const char kDuplicate[] = "The application that you want to add to favorite is exist!";
const char kClearQuestion[] = "Are you sure you want to clear the favorite list?";
const char kCloseQuestion[] = "One or more application has changed. Do you want to save them?";
const char kSaveFailed[] = "The favorites could not be saved. Please try again.";

// Holds the attributes of one Application element. enable is written only into the lumadeck file,
// because WriteFavorites leaves the Enable attribute out.
struct App {
  std::string name, path;
  int enable;
};

// Values go in without XML escaping, so test names and paths must avoid quotes, ampersands and
// angle brackets.
std::string AppXml(const App& a, const std::string& icon = "") {
  return "<Application Name=\"" + a.name + "\" Path=\"" + a.path + "\" CustomIcon=\"" + icon +
         "\" Enable=\"" + std::to_string(a.enable) + "\"/>";
}

// Replaces the whole file with the categories in the given order. The window lists applications in
// that order, category by category.
void WriteLumadeck(const std::vector<std::pair<std::string, std::vector<App>>>& categories) {
  std::string xml = "<Lumadeck>";
  for (const auto& c : categories) {
    xml += "<Category Name=\"" + c.first + "\" CategoryIcon=\"\">";
    for (const App& a : c.second) {
      xml += AppXml(a);
    }
    xml += "</Category>";
  }
  QelTest::WriteFile(kLumadeckXml, xml + "</Lumadeck>\n");
}

// An empty vector writes a Favorite element with no children, which SetUp uses as the empty
// starting list.
void WriteFavorites(const std::vector<App>& favorites) {
  std::string xml = "<Favorite>";
  for (const App& a : favorites) {
    xml += "<Application Name=\"" + a.name + "\" Path=\"" + a.path + "\" CustomIcon=\"\"/>";
  }
  QelTest::WriteFile(kFavoriteXml, xml + "</Favorite>\n");
}

// Column 1 of the view's model holds the shown name. Column 0 holds the picture, which is how the
// icon test reads it.
Names RowNames(GtkWidget* view) { return QelTest::TreeColumnTexts(view, 1); }

// Joins name and path with '=', so a check on the list also catches a wrong path. The move test
// splits at the first '=' to get the names back.
Names ListNames(const ApplicationInfoList& list) {
  Names names;
  for (const CApplicationInfo* a : list) {
    names.push_back(a->GetName() + "=" + a->GetPath());
  }
  return names;
}

// Gives the index of the selected top-level row, or -1 when nothing is selected. A
// single-selection view has at most one.
int SelectedRow(GtkWidget* view) {
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &model,
                                       &iter)) {
    return -1;
  }
  GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
  int row = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return row;
}

class PinwellWindow : public ::testing::Test {
 protected:
  // Default data is four enabled applications in one category and no favorites. Tests that need
  // other data rewrite the files before calling Open, which is when the files are read.
  void SetUp() override {
    WriteLumadeck({{"Tools", {{"Notepad", "/bin/notepad", 1}, {"Clock", "/bin/clock", 1},
                              {"Paint", "/bin/paint", 1}, {"Chess", "/bin/chess", 1}}}});
    WriteFavorites({});
  }

  // GetWindow is null once the window has been destroyed, so only a window that is still open is
  // torn down. The favorites file is removed so that a save in one test cannot feed the next.
  void TearDown() override {
    if (m_editor && m_editor->GetWindow()) {
      QelTest::DestroyToplevel(m_editor->GetWindow());
    }
    m_editor.reset();
    QelTest::RemovePath(kFavoriteXml);
  }

  // Any earlier window is destroyed first, so loops can reopen from the files they just rewrote.
  // The ASSERT ends only this helper, as a gtest fatal failure does in any subroutine. The pump
  // lets show events finish before the test clicks.
  void Open() {
    if (m_editor && m_editor->GetWindow()) {
      QelTest::DestroyToplevel(m_editor->GetWindow());
    }
    m_editor.reset(new FavoriteEditorWindow());
    ASSERT_EQ(0, m_editor->FavoriteEditorWindowInit());
    m_editor->FavoriteEditorWindowShow();
    QelTest::PumpPending();
  }

  GtkWidget* Left() { return m_editor->GetAllAppTreeView(); }
  GtkWidget* Right() { return m_editor->GetFavoriteTreeView(); }

  // Selecting emits the selection's changed signal, and that signal is what sets the entry
  // GetSelectedFavorite returns.
  void Select(GtkWidget* view, int row) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), path);
    gtk_tree_path_free(path);
  }

  // The arrow button pointing this way.
  GtkWidget* Arrow(GtkArrowType type) {
    // Finds the GtkArrow inside each arrow button by its arrow-type property and returns its
    // parent, the button. Returns nullptr if nothing matches, which Press then rejects.
    for (GtkWidget* w : QelTest::Descendants(m_editor->GetWindow())) {
      if (!GTK_IS_ARROW(w)) {
        continue;
      }
      GtkArrowType t;
      g_object_get(w, "arrow-type", &t, NULL);
      if (t == type) {
        return gtk_widget_get_parent(w);
      }
    }
    return nullptr;
  }

  // The click is delivered from inside the main loop because the handlers may run modal dialogs,
  // which DialogAnswerer answers, or may destroy the window.
  void Press(GtkWidget* button) {
    ASSERT_NE(button, nullptr);
    QelTest::RunInMainLoop([button] { gtk_button_clicked(GTK_BUTTON(button)); });
  }
  void Click(const std::string& label) {
    Press(QelTest::FindButtonByLabel(m_editor->GetWindow(), label));
  }
  void Add(int leftRow) {
    Select(Left(), leftRow);
    Press(Arrow(GTK_ARROW_RIGHT));
  }
  // Asks the window to close the way a close box would, so the window's delete-event handler runs.
  void CloseBox() { QelTest::RequestClose(m_editor->GetWindow()); }

  // Reads the in-memory list, unsaved changes included.
  Names Favorites() { return ListNames(*m_editor->GetFavoriteList()); }
  // Loads a fresh object from disk, so this shows only what a save wrote. A missing file fails the
  // EXPECT.
  Names Stored() {
    CFavoriteData stored;
    EXPECT_EQ(0, stored.LoadFromFile(kFavoriteXml));
    return ListNames(*stored.GetPApplicationInfoList());
  }

  std::unique_ptr<FavoriteEditorWindow> m_editor;
};

TEST_F(PinwellWindow, ListsEachEnabledApplicationOnceAndEveryFavorite) {
  // Traced in order: Writer is kept, Old Paint is disabled, Calc is kept, Writer Again has
  // Writer's path, Paint is kept, and Hidden is disabled.
  WriteLumadeck({{"Office", {{"Writer", "/bin/writer", 1}, {"Old Paint", "/bin/paint", 0},
                             {"Calc", "/bin/calc", 1}}},
                 {"Art", {{"Writer Again", "/bin/writer", 1}, {"Paint", "/bin/paint", 1},
                          {"Hidden", "/bin/hidden", 0}}}});
  // Favorites are listed even when their application is disabled or not marked enabled.
  WriteFavorites({{"Hidden", "/bin/hidden", 0}, {"Calc", "/bin/calc", 0}});
  Open();
  // A disabled occurrence does not block a later enabled one with the same path.
  EXPECT_EQ(RowNames(Left()), Names({"Writer", "Calc", "Paint"}));
  EXPECT_EQ(RowNames(Right()), Names({"Hidden", "Calc"}));
  // Loading the lists does not count as a change.
  EXPECT_EQ(0, m_editor->IsModified());
  EXPECT_STREQ("Edit Favorites", gtk_window_get_title(GTK_WINDOW(m_editor->GetWindow())));
}

TEST_F(PinwellWindow, RowsShowTheCustomIconOrTheDefaultAtMost48Pixels) {
  const std::string dir = QelTest::MakeTempDir("pinwell-icons");
  // The expected sizes come from fitting into 48 by 48, keeping the aspect ratio and never
  // enlarging. 200 by 100 times 48/200 gives 48 by 24, 128 square gives 48, and 8 square stays 8.
  struct Case {
    const char* name;
    int width, height;  // of the icon file; 0: no file
    int shownWidth, shownHeight;
  } cases[] = {{"Small", 8, 8, 8, 8},
               {"Scalable", 128, 128, 48, 48},
               {"Wide", 200, 100, 48, 24},
               {"Missing", 0, 0, 48, 48}};  // the default application icon
  std::string xml = "<Lumadeck><Category Name=\"Tools\" CategoryIcon=\"\">";
  for (const Case& c : cases) {
    const std::string icon = dir + "/" + c.name + ".png";
    if (c.width) {
      GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, c.width, c.height);
      gdk_pixbuf_fill(pixbuf, 0x40c040ff);
      ASSERT_TRUE(gdk_pixbuf_save(pixbuf, icon.c_str(), "png", nullptr, NULL));
      g_object_unref(pixbuf);
    }
    // Every case names an icon path. For Missing, no file was written at that path.
    xml += AppXml({c.name, "/bin/" + std::string(c.name), 1}, icon);
  }
  QelTest::WriteFile(kLumadeckXml, xml + "</Category></Lumadeck>\n");
  Open();
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(Left()));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].name);
    GtkTreeIter iter;
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(model, &iter, nullptr, i));
    GdkPixbuf* shown = nullptr;
    // Reading an object column returns a new reference, which is released below.
    gtk_tree_model_get(model, &iter, 0, &shown, -1);
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(cases[i].shownWidth, gdk_pixbuf_get_width(shown));
    EXPECT_EQ(cases[i].shownHeight, gdk_pixbuf_get_height(shown));
    g_object_unref(shown);
  }
  QelTest::RemovePath(dir);
}

TEST_F(PinwellWindow, AddAppendsAndRefusesTheSamePathOrName) {
  WriteLumadeck({{"Tools", {{"Notepad", "/bin/notepad", 1}, {"Clock", "/bin/other-clock", 1},
                            {"Editor", "/bin/editor", 1}}}});
  WriteFavorites({{"Clock", "/bin/clock", 0}, {"My Editor", "/bin/editor", 0}});
  Open();
  {
    DialogAnswerer answerer;
    // Notepad's name and path are both new, so it is appended at the end and no dialog appears.
    Add(0);
    EXPECT_TRUE(answerer.Seen().empty());
  }
  EXPECT_EQ(Favorites(), Names({"Clock=/bin/clock", "My Editor=/bin/editor",
                                "Notepad=/bin/notepad"}));
  EXPECT_EQ(RowNames(Right()), Names({"Clock", "My Editor", "Notepad"}));
  EXPECT_EQ(1, m_editor->IsModified());

  struct Case {
    const char* what;
    int leftRow;
  } cases[] = {{"same name, other path", 1}, {"same path, other name", 2}, {"already added", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogAnswerer answerer;
    Add(c.leftRow);
    ASSERT_EQ(1u, answerer.Seen().size());
    EXPECT_EQ(kDuplicate, answerer.Seen()[0].text);
    EXPECT_EQ(GTK_MESSAGE_INFO, answerer.Seen()[0].type);
    // Checks for one OK button, given by its stock id, on a dialog whose parent is the editor
    // window.
    EXPECT_EQ(Names({"gtk-ok"}), answerer.Seen()[0].buttons);
    EXPECT_EQ(GTK_WINDOW(m_editor->GetWindow()), answerer.Seen()[0].parent);
    EXPECT_EQ(RowNames(Right()), Names({"Clock", "My Editor", "Notepad"}));
  }
}

TEST_F(PinwellWindow, RemoveDeletesTheEntryAndLeavesNothingSelected) {
  WriteFavorites({{"A", "/bin/a", 0}, {"B", "/bin/b", 0}, {"C", "/bin/c", 0}});
  Open();
  Select(Right(), 1);
  ASSERT_NE(nullptr, m_editor->GetSelectedFavorite());
  Press(Arrow(GTK_ARROW_LEFT));
  EXPECT_EQ(Favorites(), Names({"A=/bin/a", "C=/bin/c"}));
  EXPECT_EQ(RowNames(Right()), Names({"A", "C"}));
  EXPECT_EQ(nullptr, m_editor->GetSelectedFavorite());
  // The view's selection is cleared along with the window's selected entry.
  EXPECT_EQ(-1, SelectedRow(Right()));
  // Nothing selected: another click changes nothing but still counts as a change.
  Press(Arrow(GTK_ARROW_LEFT));
  EXPECT_EQ(RowNames(Right()), Names({"A", "C"}));
  EXPECT_EQ(1, m_editor->IsModified());
}

TEST_F(PinwellWindow, MovesKeepTheMovedEntrySelected) {
  // Traces: moving down three times from the top turns A B C into B A C, then B C A. The third
  // click, on the last row, does nothing, leaving row 2 selected. Moving up twice from the end
  // gives A C B, then C A B.
  struct Case {
    const char* what;
    int row;
    std::vector<GtkArrowType> clicks;
    Names order;
    int selected;
  } cases[] = {
      {"up on the first row", 0, {GTK_ARROW_UP}, {"A", "B", "C"}, 0},
      {"down on the last row", 2, {GTK_ARROW_DOWN}, {"A", "B", "C"}, 2},
      {"up from the middle", 1, {GTK_ARROW_UP}, {"B", "A", "C"}, 0},
      {"down from the middle", 1, {GTK_ARROW_DOWN}, {"A", "C", "B"}, 2},
      {"up twice from the end", 2, {GTK_ARROW_UP, GTK_ARROW_UP}, {"C", "A", "B"}, 0},
      {"down three times from the top", 0, {GTK_ARROW_DOWN, GTK_ARROW_DOWN, GTK_ARROW_DOWN},
       {"B", "C", "A"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rewritten every round, so each case opens on A, B, C.
    WriteFavorites({{"A", "/bin/a", 0}, {"B", "/bin/b", 0}, {"C", "/bin/c", 0}});
    Open();
    Select(Right(), c.row);
    for (GtkArrowType arrow : c.clicks) {
      Press(Arrow(arrow));
    }
    EXPECT_EQ(c.order, RowNames(Right()));
    Names list;
    for (const std::string& n : Favorites()) {
      list.push_back(n.substr(0, n.find('=')));
    }
    EXPECT_EQ(c.order, list) << "the list follows the view";
    EXPECT_EQ(c.selected, SelectedRow(Right()));
    ASSERT_NE(nullptr, m_editor->GetSelectedFavorite());
    EXPECT_EQ(c.order[c.selected], m_editor->GetSelectedFavorite()->GetName());
    // Even a click that cannot move the entry, on the first or last row, marks the list as
    // changed.
    EXPECT_EQ(1, m_editor->IsModified());
  }
  // A single favorite moves nowhere.
  WriteFavorites({{"A", "/bin/a", 0}});
  Open();
  Select(Right(), 0);
  Press(Arrow(GTK_ARROW_DOWN));
  Press(Arrow(GTK_ARROW_UP));
  EXPECT_EQ(Names({"A"}), RowNames(Right()));
  EXPECT_EQ(0, SelectedRow(Right()));
}

TEST_F(PinwellWindow, ClearAsksAndEmptiesOnlyOnOk) {
  WriteFavorites({{"A", "/bin/a", 0}, {"B", "/bin/b", 0}});
  Open();
  Select(Right(), 1);
  {
    DialogAnswerer answerer(GTK_RESPONSE_CANCEL);
    Click("Clear");
    ASSERT_EQ(1u, answerer.Seen().size());
    EXPECT_EQ(kClearQuestion, answerer.Seen()[0].text);
    EXPECT_EQ(Names({"gtk-ok", "gtk-cancel"}), answerer.Seen()[0].buttons);
  }
  EXPECT_EQ(RowNames(Right()), Names({"A", "B"}));
  // A Clear that was declined still leaves the list marked as changed.
  EXPECT_EQ(1, m_editor->IsModified());
  {
    DialogAnswerer answerer(GTK_RESPONSE_OK);
    Click("Clear");
    EXPECT_EQ(1u, answerer.Seen().size());
  }
  EXPECT_TRUE(RowNames(Right()).empty());
  EXPECT_TRUE(Favorites().empty());
  EXPECT_EQ(nullptr, m_editor->GetSelectedFavorite());
  {
    DialogAnswerer answerer;
    Click("Clear");
    EXPECT_TRUE(answerer.Seen().empty()) << "an empty list is cleared without a question";
  }
}

TEST_F(PinwellWindow, CloseAsksOnlyAfterAChangeSinceApply) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;  // "add", "apply", "ok", "cancel", "closebox"
    int questions;
    bool saved;
  } cases[] = {
      {"untouched, Cancel", {"cancel"}, 0, false},
      {"add, close box answered OK", {"add", "closebox"}, 1, true},
      {"Apply then close box", {"add", "apply", "closebox"}, 0, true},
      {"Apply then add asks again", {"apply", "add", "cancel"}, 1, true},
      {"OK never asks", {"add", "ok"}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file first, so its existence afterwards shows whether this case saved.
    QelTest::RemovePath(kFavoriteXml);
    Open();
    // Every close question in these cases is answered OK, which saves and then closes.
    DialogAnswerer answerer(GTK_RESPONSE_OK);
    for (const std::string& step : c.steps) {
      if (step == "add") {
        Add(0);
      }
      if (step == "apply") {
        Click("Apply");
      }
      if (step == "ok") {
        Click("OK");
      }
      if (step == "cancel") {
        Click("Cancel");
      }
      if (step == "closebox") {
        CloseBox();
      }
    }
    ASSERT_EQ(static_cast<size_t>(c.questions), answerer.Seen().size());
    if (c.questions) {
      EXPECT_EQ(kCloseQuestion, answerer.Seen()[0].text);
    }
    // In every case, whether a question was asked or not, the window ends up destroyed.
    EXPECT_EQ(nullptr, m_editor->GetWindow()) << "the window is gone";
    EXPECT_EQ(c.saved, QelTest::FileExists(kFavoriteXml));
  }
  // Answering Cancel to the question closes without saving.
  QelTest::RemovePath(kFavoriteXml);
  Open();
  Add(0);
  DialogAnswerer answerer(GTK_RESPONSE_CANCEL);
  Click("Cancel");
  EXPECT_EQ(1u, answerer.Seen().size());
  EXPECT_EQ(nullptr, m_editor->GetWindow());
  EXPECT_FALSE(QelTest::FileExists(kFavoriteXml));
}

TEST_F(PinwellWindow, SaveWritesTheListInOrderAndPostsOneMessage) {
  // The daemon carries the window's reload message to the listener. Waiting for one client ensures
  // the listener is connected before anything is posted.
  QelTest::StudentDaemonProcess daemon;
  ASSERT_TRUE(daemon.Start());
  QelTest::MessageListener listener;
  ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));
  WriteFavorites({{"Chess", "/bin/chess", 0}});
  Open();
  // Adds Paint, then Notepad, after Chess. Moving row 2 up gives Chess, Notepad, Paint, which is
  // the order expected on disk.
  Add(2);
  Add(0);
  Select(Right(), 2);
  Press(Arrow(GTK_ARROW_UP));
  Click("OK");
  EXPECT_EQ(nullptr, m_editor->GetWindow());
  EXPECT_EQ(Stored(), Names({"Chess=/bin/chess", "Notepad=/bin/notepad", "Paint=/bin/paint"}));

  // Expects exactly one message after the save.
  EXPECT_EQ("OnMessage 0 Pinwell\n", listener.HeardUntilNow());
}

TEST_F(PinwellWindow, FailedSaveSaysSoKeepsTheWindowAndPostsNothing) {
  QelTest::StudentDaemonProcess daemon;
  ASSERT_TRUE(daemon.Start());
  QelTest::MessageListener listener;
  ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));
  Open();
  Add(0);
  // A folder in the file's place: the data library cannot replace it.
  QelTest::RemovePath(kFavoriteXml);
  QelTest::MakeDirs(kFavoriteXml + "/in-the-way");
  QelTest::LogWatch log;
  // Cancel on a changed list first asks the close question, answered OK here, so it also tries to
  // save. That is why the warning is the last dialog seen.
  for (const char* button : {"Apply", "OK", "Cancel"}) {
    SCOPED_TRACE(button);
    DialogAnswerer answerer(GTK_RESPONSE_OK);
    Click(button);
    ASSERT_FALSE(answerer.Seen().empty());
    EXPECT_EQ(kSaveFailed, answerer.Seen().back().text);
    EXPECT_EQ(GTK_MESSAGE_WARNING, answerer.Seen().back().type);
    ASSERT_NE(nullptr, m_editor->GetWindow()) << "the student can try again";
    EXPECT_EQ(1, m_editor->IsModified()) << "nothing was saved";
  }
  EXPECT_TRUE(log.HasLine("Cannot save the favorites", 2)) << log.Written();
  // The student gives up: the close question answered Cancel ends without a save.
  {
    DialogAnswerer answerer(GTK_RESPONSE_CANCEL);
    Click("Cancel");
    EXPECT_EQ(nullptr, m_editor->GetWindow());
  }
  // Removes the folder that stood in the file's place.
  QelTest::RemovePath(kFavoriteXml);
  // No save succeeded, so no reload message was posted.
  EXPECT_EQ("", listener.HeardUntilNow());
}

}  // namespace
