// Tutorseek's window against the real daemon stand-in on a bus set up like the system bus.
#include <gtest/gtest.h>

#include "IPCStudentAPI.h"
#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "TutorseekWindow.h"
#include "gui_util.h"
#include "ipc_daemon.h"
#include "log_watch.h"
#include "gui_language.h"
#include "screen_probe.h"
#include "screen_probe.h"

namespace {

using QelTest::StudentDaemonProcess;

// One list row as the test sees it: whether its marker pixbuf is set, and the name it shows.
struct Row {
  bool marked;
  std::string name;
  bool operator==(const Row& o) const { return marked == o.marked && name == o.name; }
};

// Lets gtest failure messages print rows as "[*] 'name'" or "[ ] 'name'".
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << (r.marked ? "[*] '" : "[ ] '") << r.name << "'";
}

class TutorseekWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { m_configDir = QelTest::MakeTempDir("tutorseek"); }

  // Teardown runs in this order: destroy the toplevel, delete the window (which joins the library
  // thread), release the test's own handle, then stop the daemon. The loop tests also call it
  // between passes, and the null checks make the final gtest call harmless.
  void TearDown() override {
    if (m_window && m_window->GetWindow()) {
      QelTest::DestroyToplevel(m_window->GetWindow());
    }
    ReleaseWindow();
    if (m_api) {
      IPCAPI::UninitializeQELLibrary(m_api);
    }
    m_api = nullptr;
    m_daemon.Stop();
    QelTest::RemovePath(m_configDir);
  }

  // Deleting the window joins the library's thread, which may be waiting for the GDK lock.
  void ReleaseWindow() {
    // The GDK lock is released around the delete, so a library thread waiting for it in
    // SearchTeacherCallBack can finish before the destructor joins it. The lock is then taken
    // back.
    gdk_threads_leave();
    m_window.reset();
    gdk_threads_enter();
  }

  void StartDaemon(const std::vector<std::string>& teachers) {
    // Names are pasted into the XML unescaped, so only names without quotes or markup characters
    // come through as written.
    std::string xml = "<TeacherInfo>";
    for (const std::string& t : teachers) {
      xml += "<Teacher Name=\"" + t + "\"/>";
    }
    xml += "</TeacherInfo>";
    QelTest::WriteFile(m_configDir + "/TeacherInfo.xml", xml);
    ASSERT_TRUE(m_daemon.Start(m_configDir + "/"));
  }

  // This is a second library handle, separate from the window's own. Tests use it to connect and
  // to query the daemon. It is created on first use, and TearDown releases it.
  IPCAPI::IPCStudentAPI* Api() {
    if (!m_api) {
      EXPECT_EQ(IPCAPI::InitializeQELLibrary(1, &m_api), 0);
    }
    return m_api;
  }

  void Open() {
    m_window.reset(new TutorseekWindow());
    ASSERT_EQ(m_window->TutorseekWindowInit(), 0);
    m_window->TutorseekWindowShow();
  }

  GtkTreeView* View() {
    for (GtkWidget* w : QelTest::Descendants(m_window->GetWindow())) {
      if (GTK_IS_TREE_VIEW(w)) {
        return GTK_TREE_VIEW(w);
      }
    }
    return nullptr;
  }

  std::vector<Row> Rows() {
    std::vector<Row> rows;
    GtkTreeModel* model = gtk_tree_view_get_model(View());
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
      GdkPixbuf* marker = nullptr;
      gchar* name = nullptr;
      // Columns 0 and 1 are the marker and the name. gtk_tree_model_get adds a reference to the
      // pixbuf and copies the string, hence the unref and the g_free.
      gtk_tree_model_get(model, &iter, 0, &marker, 1, &name, -1);
      rows.push_back({marker != nullptr, name ? name : ""});
      if (marker) {
        g_object_unref(marker);
      }
      g_free(name);
    }
    return rows;
  }

  bool WaitForRows(const std::vector<Row>& expected) {
    // Pumping the main loop lets the library thread take the GDK lock and rebuild the rows.
    return QelTest::PumpUntil([&] { return Rows() == expected; });
  }

  GtkWidget* Button(const std::string& label) {
    return QelTest::FindButtonByLabel(m_window->GetWindow(), label);
  }

  void Click(const std::string& label) {
    GtkWidget* button = Button(label);
    ASSERT_NE(button, nullptr) << label;
    // The click runs inside the main loop, so the handler sees the same state a real click would.
    QelTest::RunInMainLoop([button] { gtk_button_clicked(GTK_BUTTON(button)); });
  }

  std::string m_configDir;
  StudentDaemonProcess m_daemon;
  IPCAPI::IPCStudentAPI* m_api = nullptr;
  std::unique_ptr<TutorseekWindow> m_window;
};

TEST_F(TutorseekWindowTest, WithNoTeacherConnectedATeacherNamedNULLIsMarked) {
  // A teacher named "NULL" equals the no-connection sentinel, so that row is marked while nobody
  // is connected.
  StartDaemon({"Ms Rowan", "NULL"});
  Open();
  EXPECT_TRUE(WaitForRows({{false, "Ms Rowan"}, {true, "NULL"}})) << ::testing::PrintToString(Rows());
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(m_window->GetWindow())), "Teacher Selection");
}

TEST_F(TutorseekWindowTest, EveryRowWithTheConnectedNameIsMarked) {
  StartDaemon({"Ms Rowan", "Mr Adeyemi", "Ms Rowan"});
  // The test waits for status 2, the connected state, before opening, so the window's first
  // rebuild already sees the connection.
  ASSERT_EQ(Api()->ConnectTeacher("Ms Rowan"), 0);
  ASSERT_TRUE(QelTest::WaitUntil([&] {
    std::string teacher;
    int status = 0;
    return Api()->GetConnectedTeacher(teacher, status) == 0 && status == 2;
  }));
  Open();
  // Marking compares names only, so both rows with the same name get the mark.
  EXPECT_TRUE(WaitForRows({{true, "Ms Rowan"}, {false, "Mr Adeyemi"}, {true, "Ms Rowan"}}))
      << ::testing::PrintToString(Rows());
}

TEST_F(TutorseekWindowTest, AnEmptyAnswerMakesRefreshUsableAgain) {
  StartDaemon({});
  Open();
  GtkWidget* refresh = Button("Refresh");
  ASSERT_NE(refresh, nullptr);
  // Clicking Refresh greys it out. Only the search answer turns it back on, and an empty answer
  // does so too.
  Click("Refresh");
  // Insensitive until the answer comes back; the empty answer brings it back.
  EXPECT_TRUE(QelTest::PumpUntil([&] { return gtk_widget_get_sensitive(refresh); }));
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(gtk_widget_get_sensitive(Button("OK")));
}

TEST_F(TutorseekWindowTest, AnEmptyTeacherNameIsLoggedAndShown) {
  StartDaemon({"Ms Rowan"});
  Open();
  ASSERT_TRUE(WaitForRows({{false, "Ms Rowan"}}));
  QelTest::LogWatch log;
  ASSERT_EQ(StudentDaemonProcess::Control({"search-result", "", "Mr Adeyemi"}).status, 0);
  EXPECT_TRUE(WaitForRows({{false, ""}, {false, "Mr Adeyemi"}})) << ::testing::PrintToString(Rows());
  EXPECT_TRUE(log.HasLine("TutorseekWindow::SearchTeacherCallBack : Empty Teacher Name", 2))
      << log.Written();
}

TEST_F(TutorseekWindowTest, OkWithNothingSelectedDoesNothing) {
  StartDaemon({"Ms Rowan"});
  Open();
  ASSERT_TRUE(WaitForRows({{false, "Ms Rowan"}}));
  // OK stays insensitive until a selection; even a forced click must not connect.
  EXPECT_FALSE(gtk_widget_get_sensitive(Button("OK")));
  Click("OK");
  ASSERT_NE(m_window->GetWindow(), nullptr);
  std::string teacher;
  int status = 0;
  ASSERT_EQ(Api()->GetConnectedTeacher(teacher, status), 0);
  EXPECT_EQ(status, 1);
}

TEST_F(TutorseekWindowTest, ARefusedConnectKeepsTheWindow) {
  StartDaemon({"Ms Rowan"});
  Open();
  ASSERT_TRUE(WaitForRows({{false, "Ms Rowan"}}));
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(View()),
                                 gtk_tree_path_new_from_string("0"));
  EXPECT_TRUE(gtk_widget_get_sensitive(Button("OK")));
  // With the daemon stopped, ConnectTeacher cannot return zero, so the click must leave the window
  // open.
  ASSERT_TRUE(m_daemon.Stop());  // nobody takes the request now
  Click("OK");
  EXPECT_NE(m_window->GetWindow(), nullptr);
}

TEST_F(TutorseekWindowTest, ADaemonThatRefusesTheConnectKeepsTheWindow) {
  StartDaemon({"Ms Rowan"});
  Open();
  ASSERT_TRUE(WaitForRows({{false, "Ms Rowan"}}));
  // An empty name is shown as a row; the daemon refuses to connect to it.
  ASSERT_EQ(StudentDaemonProcess::Control({"search-result", ""}).status, 0);
  ASSERT_TRUE(WaitForRows({{false, ""}}));
  GtkTreePath* first = gtk_tree_path_new_from_string("0");
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(View()), first);
  gtk_tree_path_free(first);
  // The test's own handle first confirms that the daemon refuses an empty name. That shows it is
  // this refusal that keeps the window open.
  ASSERT_NE(Api()->ConnectTeacher(""), 0);
  Click("OK");
  EXPECT_NE(m_window->GetWindow(), nullptr);
  EXPECT_EQ(Rows(), (std::vector<Row>{{false, ""}}));
  std::string teacher;
  int status = 0;
  ASSERT_EQ(Api()->GetConnectedTeacher(teacher, status), 0);
  EXPECT_EQ(status, 1);
}

TEST_F(TutorseekWindowTest, AnAcceptedConnectEndsTheWindowAndTheTeacherIsConnected) {
  StartDaemon({"Ms Rowan", "Mr Adeyemi"});
  Open();
  ASSERT_TRUE(WaitForRows({{false, "Ms Rowan"}, {false, "Mr Adeyemi"}}));
  GtkTreePath* second = gtk_tree_path_new_from_string("1");
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(View()), second);
  gtk_tree_path_free(second);
  Click("OK");
  // An accepted connect destroys the window inside the click handler, so GetWindow is already null
  // right after Click.
  EXPECT_EQ(m_window->GetWindow(), nullptr);
  std::string teacher;
  int status = 0;
  // The connection appears at the daemon asynchronously, hence the polling.
  EXPECT_TRUE(QelTest::WaitUntil([&] {
    return Api()->GetConnectedTeacher(teacher, status) == 0 && status == 2;
  }));
  EXPECT_EQ(teacher, "Mr Adeyemi");
}

// "No teacher found." is drawn where the list would be, and the list comes back with teachers.
TEST_F(TutorseekWindowTest, AnEmptyAnswerSaysNoTeacherFoundOnTheScreen) {
  StartDaemon({});
  Open();
  GtkWidget* label = m_window->GetNoTeacherLabel();
  ASSERT_TRUE(QelTest::PumpUntil([&] { return gtk_widget_get_visible(label); }));
  EXPECT_STREQ("No teacher found.", gtk_label_get_text(GTK_LABEL(label)));
  const QelTest::ScreenArea area = QelTest::ReadOnScreen(label);
  // More than two colours shows that text was drawn, not just a plain background.
  EXPECT_GT(QelTest::DistinctColours(area), 2u) << QelTest::Describe(area);
  GtkWidget* list = gtk_widget_get_ancestor(GTK_WIDGET(View()), GTK_TYPE_SCROLLED_WINDOW);
  EXPECT_FALSE(gtk_widget_get_visible(list));

  QelTest::WriteFile(m_configDir + "/TeacherInfo.xml",
                     "<TeacherInfo><Teacher Name=\"Ms Rowan\"/></TeacherInfo>");
  ASSERT_EQ(0, StudentDaemonProcess::Control({"set-teachers", m_configDir + "/TeacherInfo.xml"})
                   .status);
  Click("Refresh");
  EXPECT_TRUE(WaitForRows({{false, "Ms Rowan"}}));
  EXPECT_FALSE(gtk_widget_get_visible(label));
  EXPECT_TRUE(gtk_widget_get_visible(list));
}

// Every text readable whole, in English and in German.
TEST_F(TutorseekWindowTest, NoTextIsCutInEnglishOrGerman) {
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    const bool german = std::string(language) == "de";
    QelTest::ScopedLanguage scoped(language, german ? "de_DE.UTF-8" : "C");
    ASSERT_TRUE(scoped.Active());
    // The text domain is bound again after the language switch, so gettext serves the new
    // language.
    QELFrame::BindTextDomain(LibQELData::QEL_BIN_TUTORSEEK);  // as TutorseekApp does
    StartDaemon({});
    Open();
    GtkWidget* label = m_window->GetNoTeacherLabel();
    ASSERT_TRUE(QelTest::PumpUntil([&] { return gtk_widget_get_visible(label); }));
    ASSERT_TRUE(QelTest::WaitUntilViewable(label));
    EXPECT_STREQ(german ? "Keine Lehrkraft gefunden." : "No teacher found.",
                 gtk_label_get_text(GTK_LABEL(label)));
    EXPECT_EQ(std::vector<std::string>{}, QelTest::CutTexts(m_window->GetWindow()));
    // Calling TearDown between passes gives each language a fresh daemon and window. gtest runs
    // TearDown once more at the end.
    TearDown();
  }
}

// As people expect of a dialog: a double-click on a teacher or Enter on it is OK, Escape is
// Cancel. The keys and clicks go through the X server, while the main loop runs.
TEST_F(TutorseekWindowTest, DoubleClickAndEnterConnectEscapeCancels) {
  struct Case {
    const char* what;
    bool connects;
  };
  const Case cases[] = {{"double-click", true}, {"Return", true}, {"Escape", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartDaemon({"Ms Rowan"});
    Open();
    ASSERT_TRUE(WaitForRows({{false, "Ms Rowan"}}));
    GtkTreeView* view = View();
    GtkTreePath* first = gtk_tree_path_new_first();
    // The cursor is put on row 0 and the view gets focus, so Return activates that row.
    gtk_tree_view_set_cursor(view, first, nullptr, FALSE);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    GdkRectangle row;
    gtk_tree_view_get_background_area(view, first, nullptr, &row);
    gtk_tree_path_free(first);
    int x = 0, y = 0;
    ASSERT_TRUE(QelTest::WaitUntilViewable(GTK_WIDGET(view)));
    // The row's centre in root coordinates is the bin window's origin plus the middle of its
    // background area. For example, origin (100, 200) and row {0, 0, 300, 24} give (250, 212).
    gdk_window_get_origin(gtk_tree_view_get_bin_window(view), &x, &y);
    x += row.x + row.width / 2;
    y += row.y + row.height / 2;
    std::vector<std::string> argv =
        std::string(c.what) == "double-click"
            ? std::vector<std::string>{"xdotool", "mousemove", std::to_string(x),
                                       std::to_string(y), "click", "--repeat", "2", "--delay",
                                       "80", "1"}
            : std::vector<std::string>{"xdotool", "key", "--clearmodifiers", c.what};
    if (std::string(c.what) != "double-click") {
      // Key presses go to the focused toplevel, so it must be active first. The double-click is
      // aimed by position and needs no activation.
      ASSERT_TRUE(QelTest::ActivateToplevel(m_window->GetWindow()));
    }
    // The window ends the main loop when it goes; a watchdog ends it otherwise.
    QelTest::ChildProcess xdotool(argv);
    const guint watchdog = gdk_threads_add_timeout(10000, [](gpointer) -> gboolean {
      gtk_main_quit();
      return FALSE;
    }, nullptr);
    gtk_main();
    EXPECT_EQ(m_window->GetWindow(), nullptr) << "the window stayed";
    if (m_window->GetWindow() == nullptr) {
      // The watchdog is removed only when the window went. Otherwise it has already fired, and
      // returning FALSE removed it.
      g_source_remove(watchdog);
    }
    xdotool.Wait();

    std::string teacher;
    int status = 0;
    ASSERT_EQ(0, Api()->GetConnectedTeacher(teacher, status));
    // The tests read status 2 as connected and status 1 as not connected; only double-click and
    // Return are expected to connect.
    EXPECT_EQ(c.connects ? 2 : 1, status) << teacher;
    TearDown();
  }
}

TEST(TutorseekWithoutDaemonLink, SaysSoAndOffersNoRefresh) {
  // No bus at all: the library hands out no handle.
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qel-test-bus", TRUE);
  TutorseekWindow window;
  ASSERT_EQ(window.TutorseekWindowInit(), 0);
  window.TutorseekWindowShow();
  // Pending events are processed, so show_all has taken effect before the visibility checks.
  QelTest::PumpPending();
  GtkWidget* root = window.GetWindow();
  GtkWidget* refresh = QelTest::FindButtonByLabel(root, "Refresh");
  ASSERT_NE(refresh, nullptr);
  EXPECT_FALSE(gtk_widget_get_sensitive(refresh));
  bool notice = false;
  for (GtkWidget* w : QelTest::Descendants(root)) {
    if (GTK_IS_LABEL(w) && gtk_widget_get_visible(w) &&
        std::string(gtk_label_get_text(GTK_LABEL(w))).find("not available") != std::string::npos) {
      notice = true;
    }
  }
  EXPECT_TRUE(notice);
  QelTest::DestroyToplevel(root);
}

}  // namespace
