// Program search over a folder of sample desktop entries (this binary's only XDG data folder):
// what is left out, the filter, the command offered for copying, the chosen program added to the
// open shell-settings editor, and the dialog freeing itself when its window closes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "LibQELDataCommon.h"
#include "LibQELGUI.h"
#include "ProgramCatalog.h"
#include "dialog_test_util.h"
#include "gui_util.h"
#include "screen_probe.h"

using namespace DialogTest;

namespace {

const std::string kData = SEARCH_DATA_DIR;
const std::string kBin = kData + "/bin/";
const std::string kIcon = kData + "/icons/abacus.png";

// Before GIO looks at desktop entries for the first time.
const bool kOnlyTheSamples = [] {
  setenv("XDG_DATA_DIRS", kData.c_str(), 1);
  setenv("XDG_DATA_HOME", (kData + "/home").c_str(), 1);
  return true;
}();

constexpr int kListName = 1;

void Program(const std::string& name) {
  QelTest::WriteFile(kBin + name, "#!/bin/sh\nexit 0\n");
  chmod((kBin + name).c_str(), 0755);
}

void Entry(const std::string& file, const std::string& lines) {
  QelTest::WriteFile(kData + "/applications/" + file,
                     "[Desktop Entry]\nType=Application\n" + lines);
}

class SearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kOnlyTheSamples);
    QelTest::RemovePath(kData);
    QelTest::MakeDirs(kData + "/home");
    // Picture formats are recognised through the MIME database of the data folders.
    ASSERT_EQ(0, symlink("/usr/share/mime", (kData + "/mime").c_str()));
    Program("abacus");
    Program("notes");
    QelTest::MakeDirs(kData + "/icons");
    GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 48, 48);
    gdk_pixbuf_fill(icon, 0x3366ccff);
    ASSERT_TRUE(gdk_pixbuf_save(icon, kIcon.c_str(), "png", nullptr, nullptr));
    g_object_unref(icon);
    Entry("abacus.desktop", "Name=Abacus\nGenericName=Calculator\nExec=" + kBin +
                                "abacus %U\nIcon=" + kIcon + "\n");
    Entry("notes.desktop", "Name=Notes\nExec=" + kBin + "notes\n");
    // Left out: nothing runnable, arguments the shell cannot pass, a terminal, hidden entries.
    Entry("broken.desktop", "Name=Broken\nExec=" + kBin + "missing\n");
    Entry("writer.desktop", "Name=Writer\nExec=" + kBin + "notes --writer %U\n");
    Entry("script.desktop", "Name=Script\nExec=sh -c \"" + kBin + "notes\"\n");
    Entry("top.desktop", "Name=Top\nExec=" + kBin + "notes\nTerminal=true\n");
    Entry("hidden.desktop", "Name=Hidden\nExec=" + kBin + "notes\nNoDisplay=true\n");
    Entry("noexec.desktop", "Name=Nothing\n");
  }

  void TearDown() override {
    delete m_pSearch;  // as Wardkeep releases them with its window
    delete m_pEditor;
    if (m_pParent != nullptr) {
      gtk_widget_destroy(m_pParent);
    }
    QelTest::PumpPending();
  }

  // A search dialog as Wardkeep opens it, on a window of the test.
  GtkWidget* OpenSearch() {
    m_pParent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(m_pParent);
    m_pSearch = new LibQELGUI::CSearchProgramForWardkit();
    EXPECT_EQ(0, m_pSearch->InitDialog());
    EXPECT_EQ(0, m_pSearch->ShowDialog(m_pParent, 0, 0));
    QelTest::PumpPending();
    return ToplevelWith("search-list");
  }

  // An editor without a daemon link: adding needs none.
  GtkWidget* OpenEditor() {
    WriteShellSettings("<Category Name=\"Office\" CategoryIcon=\"\"/>"
                       "<Category Name=\"Games\" CategoryIcon=\"\"/>\n");
    m_pEditor = new LibQELGUI::CShellSettingForWardkit(nullptr);
    EXPECT_EQ(0, m_pEditor->InitDialog());
    EXPECT_EQ(0, m_pEditor->ShowDialog(m_pParent, 0, 0));
    QelTest::PumpPending();
    return ToplevelWith("shell-category-list");
  }

  GtkWidget* m_pParent = nullptr;
  LibQELGUI::CSearchProgramForWardkit* m_pSearch = nullptr;
  LibQELGUI::CShellSettingForWardkit* m_pEditor = nullptr;
};

TEST_F(SearchTest, OnlyProgramsTheShellCanStartAreListed) {
  std::vector<std::string> found;
  for (const LibQELGUI::FoundProgram& p : LibQELGUI::ListInstalledPrograms()) {
    found.push_back(p.name + " " + p.command);
  }
  EXPECT_EQ((std::vector<std::string>{"Abacus " + kBin + "abacus", "Notes " + kBin + "notes"}),
            found);
}

TEST_F(SearchTest, CommandsAreProgramsAloneOrWithPlaceholders) {
  const std::pair<std::string, std::string> cases[] = {
      {kBin + "notes", kBin + "notes"},
      {kBin + "notes %F", kBin + "notes"},
      {"sh", "/usr/bin/sh"},  // looked up in PATH
      {kBin + "notes --new-window", ""},
      {"sh -c notes", ""},
      {kBin + "missing", ""},
      {kData, ""},
      {"'unterminated", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    std::string expected = c.second;
    if (c.first == "sh") {
      gchar* sh = g_find_program_in_path("sh");
      expected = sh;
      g_free(sh);
    }
    EXPECT_EQ(expected, LibQELGUI::RunnableCommand(c.first));
  }
}

TEST_F(SearchTest, TheListFollowsWhatIsTyped) {
  GtkWidget* search = OpenSearch();
  ASSERT_NE(nullptr, search);
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {"Abacus", "Notes"}},
      {"NOTES", {"Notes"}},
      {"calcul", {"Abacus"}},  // the generic name
      {" abacus ", {"Abacus"}},
      {"bin/", {"Abacus", "Notes"}},  // the command
      {"zither", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.first + "'");
    SetText(search, "search-filter", c.first);
    QelTest::PumpPending();
    EXPECT_EQ(c.second, ColumnTexts(search, "search-list", kListName));
    EXPECT_EQ(std::to_string(c.second.size()),
              LabelText(search, "search-status").substr(0, 1));
  }
}

TEST_F(SearchTest, WithoutAnEditorTheCommandIsOfferedForCopying) {
  GtkWidget* search = OpenSearch();
  ASSERT_NE(nullptr, search);
  SelectRow(search, "search-list", 0);
  GtkWidget* command = Named(search, "search-command");
  EXPECT_EQ(kBin + "abacus", gtk_entry_get_text(GTK_ENTRY(command)));
  EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(command)));
  EXPECT_FALSE(gtk_widget_is_sensitive(Named(search, "search-add")));
  EXPECT_TRUE(gtk_widget_get_visible(Named(search, "search-hint")));

  // An editor opens: the search offers its categories; it closes: the offer goes.
  GtkWidget* editor = OpenEditor();
  ASSERT_NE(nullptr, editor);
  EXPECT_TRUE(gtk_widget_is_sensitive(Named(search, "search-add")));
  EXPECT_FALSE(gtk_widget_get_visible(Named(search, "search-hint")));
  delete m_pEditor;
  m_pEditor = nullptr;
  QelTest::PumpPending();
  EXPECT_FALSE(gtk_widget_is_sensitive(Named(search, "search-add")));
  EXPECT_TRUE(gtk_widget_get_visible(Named(search, "search-hint")));
  // Choosing a program now touches no editor.
  GtkTreePath* first = gtk_tree_path_new_from_indices(0, -1);
  gtk_tree_view_row_activated(GTK_TREE_VIEW(Named(search, "search-list")), first, nullptr);
  gtk_tree_path_free(first);
  EXPECT_EQ(kBin + "abacus", gtk_entry_get_text(GTK_ENTRY(command)));
}

TEST_F(SearchTest, TheChosenProgramGoesIntoTheEditorsCategory) {
  m_pParent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(m_pParent);
  GtkWidget* editor = OpenEditor();
  ASSERT_NE(nullptr, editor);
  Click(editor, "shell-app-search");
  GtkWidget* search = ToplevelWith("search-list");
  ASSERT_NE(nullptr, search);
  EXPECT_EQ(GTK_WINDOW(editor), gtk_window_get_transient_for(GTK_WINDOW(search)));

  SelectRow(search, "search-list", 0);  // Abacus
  gtk_combo_box_set_active(GTK_COMBO_BOX(Named(search, "search-category")), 1);  // Games
  // Clicked with the real pointer: the modal editor must not hold the search's input. The
  // window manager places the new window first.
  GtkWidget* add = Named(search, "search-add");
  GdkRectangle placed{-1, -1, 0, 0};
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    QelTest::WaitForDrawing();
    const GdkRectangle now = QelTest::ScreenRectOf(add);
    const bool settled = now.width > 0 && now.x == placed.x && now.y == placed.y;
    placed = now;
    return settled;
  }));
  ASSERT_TRUE(QelTest::ClickOnScreen(add));
  QelTest::PumpPending();
  EXPECT_NE(std::string::npos, LabelText(search, "search-status").find("\"Abacus\""));
  // The editor shows Games with the program chosen, its command and its icon file.
  EXPECT_EQ(std::vector<std::string>{"Abacus"}, ColumnTexts(editor, "shell-app-list", 2));
  EXPECT_EQ(kBin + "abacus", gtk_entry_get_text(GTK_ENTRY(Named(editor, "shell-app-path"))));
  EXPECT_EQ(kIcon, gtk_entry_get_text(GTK_ENTRY(Named(editor, "shell-app-icon"))));
  EXPECT_EQ("Games", std::string(gtk_entry_get_text(GTK_ENTRY(Named(editor, "shell-category-name")))));
}

// What is behind a closed window is freed with it (the sanitizer run finds any leak or double
// free); the object handed out stays safe to use and to delete.
TEST_F(SearchTest, AClosedWindowLeavesASafeObject) {
  GtkWidget* search = OpenSearch();
  ASSERT_NE(nullptr, search);
  Click(search, "search-close");
  QelTest::PumpPending();
  EXPECT_EQ(nullptr, ToplevelWith("search-list"));
  m_pSearch->HideDialog();
  EXPECT_EQ(-1, m_pSearch->ShowDialog(m_pParent, 0, 0));
  // The same object opens a new window.
  ASSERT_EQ(0, m_pSearch->InitDialog());
  ASSERT_EQ(0, m_pSearch->ShowDialog(m_pParent, 0, 0));
  QelTest::PumpPending();
  EXPECT_NE(nullptr, ToplevelWith("search-list"));
  // Deleted while open: the window closes.
  delete m_pSearch;
  m_pSearch = nullptr;
  QelTest::PumpPending();
  EXPECT_EQ(nullptr, ToplevelWith("search-list"));
}

TEST_F(SearchTest, OpenedFromTheEditorItGoesWithTheEditor) {
  GtkWidget* editor = OpenEditor();
  ASSERT_NE(nullptr, editor);
  Click(editor, "shell-app-search");
  ASSERT_NE(nullptr, ToplevelWith("search-list"));
  delete m_pEditor;
  m_pEditor = nullptr;
  QelTest::PumpPending();
  EXPECT_EQ(nullptr, ToplevelWith("search-list"));
}

}  // namespace
