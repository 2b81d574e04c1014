// The shell-settings editor with the real daemon: edits reach Lumadeck.xml in the order shown and
// the running programs are told; refused names and saves leave everything as it was; paths the
// shell cannot start are flagged on their rows; destroying the object closes the dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "LibQELGUI.h"
#include "dialog_test_util.h"
#include "gui_util.h"
#include "ipc_daemon.h"
#include "other_user.h"
#include "private_bus.h"

using namespace DialogTest;
using LibQELGUI::CShellSettingForWardkit;

namespace {

// Columns of the editor's lists, as they are shown.
constexpr int kCategoryName = 1;
// Column 0 of the application list holds the check box that hides an application from students, as
// the save test uses it, so the text columns start higher.
constexpr int kAppName = 2;
constexpr int kAppPath = 3;
// The column giving why a path cannot be started; it is empty when the path can be started.
constexpr int kAppWarning = 5;

// Every EditorTest starts from one category with one enabled application whose path exists and
// runs, so that row carries no warning.
const char* const kOffice =
    "<Category Name=\"Office\" CategoryIcon=\"\">"
    "<Application Name=\"Notes\" Path=\"/bin/true\" CustomIcon=\"\" Enable=\"1\"/>"
    "</Category>\n";

// Counts tab-navigation policy notices. The counter is atomic because the test polls it while
// callbacks may come from the library's thread.
class TabNavListener : public LibQELGUI::CStudentAPICallbackBase {
 public:
  void NotifyTabNavPolicyChanged() override { ++changes; }
  std::atomic<int> changes{0};
};

// The caller must hold the GDK lock. Nulling api keeps a later release of the same pointer from
// happening twice.
void ReleaseUnlocked(IPCAPI::IPCStudentAPI*& api) {
  // Without this, a library thread waiting for the GDK lock could never finish, and the join would
  // hang.
  gdk_threads_leave();  // releasing joins the library's thread
  IPCAPI::UninitializeQELLibrary(api);
  gdk_threads_enter();
  api = nullptr;
}

// An editor opened the way Wardkeep opens it, on a window of the test.
class EditorTest : public ::testing::Test {
 protected:
  // The settings file is written before the daemon starts, and the library is initialised once the
  // daemon runs. Each test therefore starts from kOffice. A failed assertion here keeps the test
  // body from running.
  void SetUp() override {
    WriteShellSettings(kOffice);
    ASSERT_TRUE(m_Daemon.Start());
    ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &m_pApi));
    m_pParent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(m_pParent);
  }

  // The editor goes before its parent window, and the API is released last, after the editor that
  // uses it. Deleting a null editor does nothing when Open was never called.
  void TearDown() override {
    delete m_pEditor;
    gtk_widget_destroy(m_pParent);
    ReleaseUnlocked(m_pApi);
  }

  // Open overwrites m_pEditor without freeing it. The destroy test keeps the previous editor
  // itself before calling Open a second time.
  GtkWidget* Open() {
    m_pEditor = new CShellSettingForWardkit(m_pApi);
    EXPECT_EQ(0, m_pEditor->InitDialog());
    EXPECT_EQ(0, m_pEditor->ShowDialog(m_pParent, 0, 0));
    QelTest::PumpPending();
    GtkWidget* dialog = ToplevelWith("shell-category-list");
    EXPECT_NE(nullptr, dialog);
    return dialog;
  }

  // The icon field is cleared so the new category gets an empty icon, whatever category was
  // selected before.
  void AddCategory(GtkWidget* dialog, const std::string& name) {
    SetText(dialog, "shell-category-name", name);
    SetText(dialog, "shell-category-icon", "");
    Click(dialog, "shell-category-add");
  }

  // The application goes into the selected category. When no category is selected, Click finds
  // shell-app-add insensitive and fails the test.
  void AddApp(GtkWidget* dialog, const std::string& name, const std::string& path) {
    SetText(dialog, "shell-app-name", name);
    SetText(dialog, "shell-app-path", path);
    SetText(dialog, "shell-app-icon", "");
    Click(dialog, "shell-app-add");
  }

  QelTest::StudentDaemonProcess m_Daemon;
  IPCAPI::IPCStudentAPI* m_pApi = nullptr;
  GtkWidget* m_pParent = nullptr;
  CShellSettingForWardkit* m_pEditor = nullptr;
};

TEST_F(EditorTest, StartsFromTheStoredSettings) {
  GtkWidget* dialog = Open();
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ(std::vector<std::string>{"Office"}, ColumnTexts(dialog, "shell-category-list", kCategoryName));
  EXPECT_EQ(std::vector<std::string>{"Notes"}, ColumnTexts(dialog, "shell-app-list", kAppName));
  EXPECT_STREQ("Shell Settings", gtk_window_get_title(GTK_WINDOW(dialog)));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_EQ(GTK_WINDOW(m_pParent), gtk_window_get_transient_for(GTK_WINDOW(dialog)));
  // Reading WM_CLASS through the X property needs an X display.
  EXPECT_NE(std::string::npos,
            QelTest::Xprop(QelTest::XidOf(dialog), "WM_CLASS").find("\"Shell Settings\", \"QEL\""));
  // The chosen category fills the fields; "New" empties them for the next one.
  EXPECT_EQ("Office", std::string(gtk_entry_get_text(GTK_ENTRY(Named(dialog, "shell-category-name")))));
  // With no category chosen, the application list is empty and adding an application is not
  // possible.
  Click(dialog, "shell-category-new");
  EXPECT_EQ("", std::string(gtk_entry_get_text(GTK_ENTRY(Named(dialog, "shell-category-name")))));
  EXPECT_TRUE(ColumnTexts(dialog, "shell-app-list", kAppName).empty());
  EXPECT_FALSE(gtk_widget_is_sensitive(Named(dialog, "shell-app-add")));
}

TEST_F(EditorTest, SavedEditsReachTheFileInOrderAndTheListenersAreTold) {
  TabNavListener listener;
  IPCAPI::IPCStudentAPI* listening = nullptr;
  // A second client registers the listener. Waiting for the daemon to see a client before any edit
  // gives the notice sent on saving a receiver.
  ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &listening));
  ASSERT_EQ(0, listening->RegisterCallBack(&listener));
  ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));

  GtkWidget* dialog = Open();
  ASSERT_NE(nullptr, dialog);
  // Created before the edits, so every message box raised while adding or saving is answered and
  // recorded. An empty Seen means no box appeared.
  QelTest::DialogAnswerer answerer;
  AddCategory(dialog, "Science");
  AddApp(dialog, "Calculator", "/bin/true");
  AddApp(dialog, "Clock", "/bin/false");
  // Adding selects the new row, so up moves Clock, the last one added, above Calculator.
  Click(dialog, "shell-app-up");  // Clock before Calculator
  EXPECT_EQ((std::vector<std::string>{"Clock", "Calculator"}),
            ColumnTexts(dialog, "shell-app-list", kAppName));
  // Calculator is hidden from the students: its box in the first column.
  GtkWidget* list = Named(dialog, "shell-app-list");
  GtkTreeViewColumn* shown = gtk_tree_view_get_column(GTK_TREE_VIEW(list), 0);
  GList* renderers = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(shown));
  // The toggle's "toggled" signal takes a path string. "1" is the second row, Calculator after the
  // move, which is why it is stored with Enable 0.
  g_signal_emit_by_name(renderers->data, "toggled", "1");
  g_list_free(renderers);
  // Science, added last, is still the selected category.
  Click(dialog, "shell-category-up");  // Science before Office
  EXPECT_EQ((std::vector<std::string>{"Science", "Office"}),
            ColumnTexts(dialog, "shell-category-list", kCategoryName));
  Click(dialog, "shell-save");
  // The streamed text is only built when the expectation fails, that is when Seen is not empty, so
  // front() is valid there.
  EXPECT_TRUE(answerer.Seen().empty()) << answerer.Seen().front().secondaryText;
  EXPECT_NE(std::string::npos, LabelText(dialog, "shell-status").find("saved"));

  LibQELData::CLumadeckData stored;
  // The file is read back through the data library, so this checks what was written, not what the
  // editor shows.
  ASSERT_EQ(0, stored.LoadFromFile(LibQELData::CONFIG_FILE_DIR + LibQELData::LUMADECK));
  std::vector<std::string> found;
  for (LibQELData::CCategory* category : *stored.GetPCategoryInfoList()) {
    found.push_back(category->GetName());
    for (LibQELData::CApplicationInfo* app : *category->GetPApplicationInfoList()) {
      found.push_back(" " + app->GetName() + " " + app->GetPath() + " " +
                      std::to_string(app->GetEnable()));
    }
  }
  EXPECT_EQ((std::vector<std::string>{"Science", " Clock /bin/false 1",
                                      " Calculator /bin/true 0", "Office", " Notes /bin/true 1"}),
            found);
  // The notice follows the save rather than arriving within it, so the test pumps events while it
  // waits.
  EXPECT_TRUE(QelTest::PumpUntil([&] { return listener.changes.load() >= 1; }));
  // Released here, while listener, which lives in this function, still exists.
  ReleaseUnlocked(listening);
}

struct RefusedName {
  const char* field;  // "category" or "app"
  std::string name;
  const char* reason;  // part of the message box's second text
};

TEST_F(EditorTest, RefusedNamesChangeNothing) {
  GtkWidget* dialog = Open();
  ASSERT_NE(nullptr, dialog);
  const RefusedName cases[] = {
      {"category", "", "cannot be empty"},
      {"category", "   ", "cannot be empty"},
      {"category", "Art/Music", "cannot contain"},
      {"category", "<b>Art</b>", "cannot contain"},
      {"category", std::string(65, 'x'), "longer than 64"},
      {"category", " Office ", "already exists"},
      {"app", "", "cannot be empty"},
      {"app", "Paint & Draw", "cannot contain"},
      {"app", "Tab\tName", "cannot contain"},
  };
  // Each case has its own answerer, so Seen holds only that case's box, and exactly one error box
  // is required.
  for (const RefusedName& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " '" + c.name + "'");
    QelTest::DialogAnswerer answerer;
    const std::string field = c.field;
    if (field == "category") {
      // " Office " is refused as existing, so the name is compared after trimming. 65 characters
      // go one past the limit.
      AddCategory(dialog, c.name);
    } else {
      // Applications go into Office, the category selected when the editor opens.
      AddApp(dialog, c.name, "/bin/true");
    }
    ASSERT_EQ(1u, answerer.Seen().size());
    EXPECT_EQ(GTK_MESSAGE_ERROR, answerer.Seen()[0].type);
    EXPECT_NE(std::string::npos, answerer.Seen()[0].secondaryText.find(c.reason))
        << answerer.Seen()[0].secondaryText;
    // After every refusal both lists are still exactly as stored.
    EXPECT_EQ(std::vector<std::string>{"Office"},
              ColumnTexts(dialog, "shell-category-list", kCategoryName));
    EXPECT_EQ(std::vector<std::string>{"Notes"}, ColumnTexts(dialog, "shell-app-list", kAppName));
  }
}

TEST_F(EditorTest, PathsTheShellCannotStartAreFlaggedOnTheirRows) {
  const std::string dir = QelTest::MakeTempDir("shell-paths");
  const std::string script = dir + "/readme";
  QelTest::WriteFile(script, "#!/bin/sh\n");
  // The file exists but has no execute bit. The folder exists but is not a program. "true" has no
  // leading slash.
  chmod(script.c_str(), 0644);
  GtkWidget* dialog = Open();
  ASSERT_NE(nullptr, dialog);
  const std::pair<std::string, std::string> cases[] = {
      {"/bin/true", ""},
      {dir + "/missing", "Program not found"},
      {script, "Not executable"},
      {dir, "Not executable"},
      {"true", "Not a full path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    AddApp(dialog, "Program", c.first);
    // Each added row is appended last, so back() is the case just added.
    EXPECT_EQ(c.first, ColumnTexts(dialog, "shell-app-list", kAppPath).back());
    EXPECT_EQ(c.second, ColumnTexts(dialog, "shell-app-list", kAppWarning).back());
  }
  // Four of the five paths are flagged. /bin/true, in this case and in the stored Notes row, is
  // not.
  EXPECT_NE(std::string::npos,
            LabelText(dialog, "shell-status").find("4 applications cannot be started"));
  QelTest::RemovePath(dir);
}

TEST_F(EditorTest, DestroyingTheObjectClosesTheDialogAndFreesItsParent) {
  GtkWidget* dialog = Open();
  ASSERT_NE(nullptr, dialog);
  // While the modal editor is open, the parent is in a group other than the default one.
  EXPECT_NE(gtk_window_get_group(nullptr), gtk_window_get_group(GTK_WINDOW(m_pParent)));
  // Wardkeep replaces the editor on each opening: the old one goes through its destructor.
  g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
  CShellSettingForWardkit* first = m_pEditor;
  // A second editor opens while the first is still shown, and m_pEditor now points to the second.
  Open();
  delete first;
  QelTest::PumpPending();
  EXPECT_EQ(nullptr, dialog);
  // Deleting the first editor left the second one's window open.
  EXPECT_NE(nullptr, ToplevelWith("shell-category-list"));
  delete m_pEditor;
  m_pEditor = nullptr;
  QelTest::PumpPending();
  EXPECT_EQ(nullptr, ToplevelWith("shell-category-list"));
  // The parent is back in the common group: the modal editor no longer holds it.
  EXPECT_EQ(gtk_window_get_group(nullptr), gtk_window_get_group(GTK_WINDOW(m_pParent)));
}

TEST_F(EditorTest, ClosingWithUnsavedChangesAsksFirst) {
  GtkWidget* dialog = Open();
  ASSERT_NE(nullptr, dialog);
  AddCategory(dialog, "Art");
  {
    // Scoped so the No answer applies only to the first close; the dialog must stay open after it.
    QelTest::DialogAnswerer keep(GTK_RESPONSE_NO);
    Click(dialog, "shell-close");
    ASSERT_EQ(1u, keep.Seen().size());
    EXPECT_EQ(GTK_MESSAGE_QUESTION, keep.Seen()[0].type);
  }
  EXPECT_EQ(dialog, ToplevelWith("shell-category-list"));
  QelTest::DialogAnswerer discard(GTK_RESPONSE_YES);
  // Yes discards the unsaved category, and the window closes.
  Click(dialog, "shell-close");
  QelTest::PumpPending();
  EXPECT_EQ(nullptr, ToplevelWith("shell-category-list"));
}

// A save refused by the daemon: the test binary runs this case again as a student (uid 65534) on
// a bus of its own that the daemon shares; the student's editor must show the refusal and keep
// its edits, and the stored file must stay as it was.
const char* const kStudentRun = "QEL_DIALOG_TEST_AS_STUDENT";

TEST(EditorRefusedSave, TheStudentsEditorKeepsItsEditsAndTellsWhy) {
  // Runs only in the child process that RefusedSaveTest starts with this variable set.
  if (getenv(kStudentRun) == nullptr) {
    GTEST_SKIP() << "runs inside RefusedSaveTest";
  }
  IPCAPI::IPCStudentAPI* api = nullptr;
  ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &api));
  auto* editor = new CShellSettingForWardkit(api);
  ASSERT_EQ(0, editor->InitDialog());
  // No parent: this process has no test window.
  ASSERT_EQ(0, editor->ShowDialog(nullptr, 0, 0));
  QelTest::PumpPending();
  GtkWidget* dialog = ToplevelWith("shell-category-list");
  ASSERT_NE(nullptr, dialog);
  SetText(dialog, "shell-category-name", "Art");
  Click(dialog, "shell-category-add");
  {
    QelTest::DialogAnswerer answerer;
    Click(dialog, "shell-save");
    ASSERT_EQ(1u, answerer.Seen().size());
    EXPECT_EQ(GTK_MESSAGE_ERROR, answerer.Seen()[0].type);
    EXPECT_EQ("The shell settings could not be saved.", answerer.Seen()[0].text);
    EXPECT_NE(std::string::npos,
              answerer.Seen()[0].secondaryText.find("Only root or an administrator"));
  }
  // The refused save kept the edit: Art is still listed after Office.
  EXPECT_EQ((std::vector<std::string>{"Office", "Art"}),
            ColumnTexts(dialog, "shell-category-list", kCategoryName));
  EXPECT_NE(std::string::npos, LabelText(dialog, "shell-status").find("unsaved changes"));
  // The editor goes before the API, in the same order as the fixture.
  delete editor;
  ReleaseUnlocked(api);
}

TEST(EditorRefusedSave, RefusedSaveTest) {
  if (getenv(kStudentRun) != nullptr) {
    GTEST_SKIP();
  }
  WriteShellSettings(kOffice);
  // Snapshot of the stored file, compared after the student's refused save.
  const std::string before =
      QelTest::ReadFile(LibQELData::CONFIG_FILE_DIR + LibQELData::LUMADECK);
  const std::string dir = QelTest::MakeTempDir("shell-student");
  // The other user must be able to write here.
  ASSERT_EQ(0, chmod(dir.c_str(), 0777));  // the student's home and the bus socket
  QelTest::PrivateBus bus;
  ASSERT_TRUE(bus.Start(dir));
  QelTest::StudentDaemonProcess daemon;
  QelTest::StudentDaemonConfig config;
  config.busAddress = bus.address();
  ASSERT_TRUE(daemon.Start(config));

  char self[4096] = {0};
  // readlink does not end the text with a null byte, hence the zeroed buffer and the size minus
  // one.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  // Reruns this binary as uid 65534, limited to the student case, with the marker variable, the
  // private bus and the shared folder as home.
  QelTest::CommandResult run = QelTest::RunCommand(QelTest::AsOtherUser(
      "65534",
      {std::string(kStudentRun) + "=1", "DBUS_SYSTEM_BUS_ADDRESS=" + bus.address(),
       "HOME=" + dir},
      {self, "--gtest_filter=EditorRefusedSave.TheStudentsEditorKeepsItsEditsAndTellsWhy"}));
  EXPECT_EQ(0, run.status) << run.out << run.err;
  // A skipped run also exits with 0, so the output must show that the one test passed.
  EXPECT_NE(std::string::npos, run.out.find("[  PASSED  ] 1 test")) << run.out;
  // An unchanged file shows the daemon refused the save.
  EXPECT_EQ(before, QelTest::ReadFile(LibQELData::CONFIG_FILE_DIR + LibQELData::LUMADECK));
  daemon.Stop();
  bus.Stop();
  QelTest::RemovePath(dir);
}

}  // namespace
