// Clicks on tabs and application buttons, and the programs the shell runs at start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "gui_util.h"
#include "ipc_daemon.h"
#include "lumadeck_shell_env.h"
#include "qel_test_util.h"

using namespace LumadeckTest;
using LibQELData::CONFIG_FILE_DIR;
using LibQELData::CQELLog;
using LibQELData::STUDENT_INFO;

namespace {

// Names the tab column gives to the selected and previously selected tabs. A tab never selected
// keeps GTK's default name "GtkButton".
const char* const kSelected = "tabnav-selected-button.GtkButton";
const char* const kNormal = "tabnav-normal-button.GtkButton";

// Collects the widget names of all tab buttons, in column order.
std::vector<std::string> TabNames(LumadeckWindow& shell) {
  std::vector<std::string> names;
  for (int i = 0; i < shell.GetControl().ButtonCount(); ++i) {
    names.push_back(gtk_widget_get_name(GTK_WIDGET(shell.GetControl().GetButton(i))));
  }
  return names;
}

class ShellClicks : public ShellTest {
 protected:
  // Reads the whole shell log, so lines from earlier in the test are included.
  std::string LogText() { return QelTest::ReadFile(CQELLog::GetLogFilePath()); }
};

TEST_F(ShellClicks, TabClickShowsItsPageAndMovesTheSelectedName) {
  // Three configured tabs plus the Favorites tab the shell appends make four tab buttons. Tabs 0
  // and 2 each hold one application.
  WriteLumadeckXml({{"A", "", {{"a", "/opt/a", ""}}}, {"B", "", {}}, {"C", "", {{"c", "/opt/c", ""}}}});
  LumadeckWindow& shell = MakeShell();
  shell.LumadeckWindowShow();
  GtkNotebook* notebook = GTK_NOTEBOOK(shell.GetNotebook());
  // Waiting until the first page's button is mapped confirms page 0 is on screen before the click.
  GtkWidget* firstPageButton = ApplicationButtons(shell, 0)[0].button;
  GtkWidget* thirdPageButton = ApplicationButtons(shell, 2)[0].button;
  EXPECT_TRUE(QelTest::PumpUntil([&] { return gtk_widget_get_mapped(firstPageButton); }));

  gtk_button_clicked(shell.GetControl().GetButton(2));
  EXPECT_EQ(2, gtk_notebook_get_current_page(notebook));
  EXPECT_TRUE(QelTest::PumpUntil([&] { return gtk_widget_get_mapped(thirdPageButton); }));
  // Tab 0, the start selection, becomes normal, while tabs 1 and 3 keep their default name.
  EXPECT_EQ((std::vector<std::string>{kNormal, "GtkButton", kSelected, "GtkButton"}),
            TabNames(shell));
  // After a click, both the current and the previous tab number report the clicked tab.
  EXPECT_EQ(2, shell.GetCurButtonNum());
  EXPECT_EQ(2, shell.GetPreButtonNum());

  // The current tab again: the same names, the same page.
  gtk_button_clicked(shell.GetControl().GetButton(2));
  EXPECT_EQ(2, gtk_notebook_get_current_page(notebook));
  EXPECT_EQ((std::vector<std::string>{kNormal, "GtkButton", kSelected, "GtkButton"}),
            TabNames(shell));

  gtk_button_clicked(shell.GetControl().GetButton(3));
  EXPECT_EQ(3, gtk_notebook_get_current_page(notebook));
  EXPECT_EQ((std::vector<std::string>{kNormal, "GtkButton", kNormal, kSelected}), TabNames(shell));
}

// Tab 3 is selected, then a rebuild leaves only A and Favorites. The old tab 3 no longer exists,
// so the next click marks no tab as normal.
TEST_F(ShellClicks, FirstTabClickAfterAShrinkingRebuildNamesNoPreviousTab) {
  WriteLumadeckXml({{"A", "", {}}, {"B", "", {}}, {"C", "", {}}});
  LumadeckWindow& shell = MakeShell();
  gtk_button_clicked(shell.GetControl().GetButton(3));

  WriteLumadeckXml({{"A", "", {}}});
  shell.ReInitGtkWidget();
  gtk_button_clicked(shell.GetControl().GetButton(1));
  EXPECT_EQ(1, gtk_notebook_get_current_page(GTK_NOTEBOOK(shell.GetNotebook())));
  EXPECT_EQ((std::vector<std::string>{"GtkButton", kSelected}), TabNames(shell));
}

// The percent signs in two file names check that the path reaches the warning and the log
// verbatim, not read as a format.
struct LaunchCase {
  const char* name;
  const char* file;   // below the test's folder
  int mode;           // -1: no file
  const char* text;   // the warning's text before the path, or "" when the program starts
};

void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

class ShellLaunch : public ShellClicks, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(ShellLaunch, WarnsOrStartsTheApplication) {
  const LaunchCase& c = GetParam();
  // The script writes this file when it runs, which is how the test sees a start.
  const std::string path = m_iconDir + "/" + c.file;
  const std::string record = m_iconDir + "/ran";
  if (c.mode >= 0) {
    QelTest::WriteFile(path, "#!/bin/sh\necho ran > '" + record + "'\n");
    // 0644 gives a file that exists but cannot run, and 0755 gives one that runs.
    chmod(path.c_str(), c.mode);
  }
  WriteLumadeckXml({{"Tools", "", {{"Tool", path, ""}}}});
  LumadeckWindow& shell = MakeShell();
  std::vector<Placed> buttons = ApplicationButtons(shell, 0);
  ASSERT_EQ(1u, buttons.size());

  // Seen() lists the dialogs the answerer met while the click ran.
  QelTest::DialogAnswerer answerer;
  gtk_button_clicked(GTK_BUTTON(buttons[0].button));

  // An empty text marks the success case: no dialog, the script's record appears, and the log has
  // the start line.
  if (std::string(c.text).empty()) {
    EXPECT_TRUE(answerer.Seen().empty());
    EXPECT_TRUE(QelTest::PumpUntil([&] { return QelTest::FileExists(record); }));
    EXPECT_NE(std::string::npos, LogText().find("Start Application:" + path));
    return;
  }
  ASSERT_EQ(1u, answerer.Seen().size());
  const QelTest::SeenDialog& seen = answerer.Seen()[0];
  // The warning reads prefix, path, then "!", for example "Cannot run <dir>/plain!".
  EXPECT_EQ(std::string(c.text) + path + "!", seen.text);
  EXPECT_EQ(GTK_MESSAGE_WARNING, seen.type);
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(nullptr, seen.parent);
  EXPECT_EQ(GTK_WIN_POS_CENTER, seen.position);
  EXPECT_EQ(1u, seen.buttons.size());
  // A failed launch must not log the start line. Only the missing-file case adds a "Cannot find:"
  // line.
  EXPECT_EQ(std::string::npos, LogText().find("Start Application:" + path));
  if (std::string(c.text) == "Cannot find ") {
    EXPECT_NE(std::string::npos, LogText().find("Cannot find:" + path));
  }
  // Pumps pending events before checking, so a start queued after the warning would still be
  // caught.
  QelTest::PumpPending();
  EXPECT_FALSE(QelTest::FileExists(record));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ShellLaunch,
    ::testing::Values(LaunchCase{"Missing", "absent", -1, "Cannot find "},
                      LaunchCase{"NotExecutable", "plain", 0644, "Cannot run "},
                      LaunchCase{"PercentInPath", "50%s%d%n", -1, "Cannot find "},
                      LaunchCase{"PercentNotExecutable", "a%sb", 0644, "Cannot run "},
                      LaunchCase{"Executable", "tool", 0755, ""}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return info.param.name; });

// While the warning box of a click is open, a notification rebuilds the window and frees the
// application entry the click came from.
struct RebuildUnderTheBox {
  // The rebuild count, and the text of the dialog it answered.
  LumadeckWindow* shell = nullptr;
  int rebuilds = 0;
  std::string seenText;

  // Adapts the timeout callback signature to Step on the object passed as data.
  static gboolean Tick(gpointer self) { return static_cast<RebuildUnderTheBox*>(self)->Step(); }
  // Finds a visible message dialog, records its text, rebuilds the shell, then answers OK to close
  // the box. Returning TRUE keeps the timer until a rebuild has happened, and FALSE then removes
  // it.
  gboolean Step() {
    for (GtkWidget* w : QelTest::ToplevelList()) {
      if (!GTK_IS_MESSAGE_DIALOG(w) || !gtk_widget_get_visible(w)) {
        continue;
      }
      gchar* text = nullptr;
      g_object_get(w, "text", &text, NULL);
      seenText = text ? text : "";
      g_free(text);
      shell->ReInitGtkWidget();
      ++rebuilds;
      gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
    }
    return rebuilds == 0;
  }
};

TEST_F(ShellClicks, RebuildWhileTheWarningIsOpenLeavesTheClickIntact) {
  const std::string path = m_iconDir + "/no-such-program";
  WriteLumadeckXml({{"Tools", "", {{"Tool", path, ""}}}});
  LumadeckWindow& shell = MakeShell();
  std::vector<Placed> buttons = ApplicationButtons(shell, 0);
  ASSERT_EQ(1u, buttons.size());

  RebuildUnderTheBox rebuild;
  rebuild.shell = &shell;
  // Every 20 ms while the click is still inside the warning box, the timer looks for the box.
  const guint source = gdk_threads_add_timeout(20, RebuildUnderTheBox::Tick, &rebuild);
  gtk_button_clicked(GTK_BUTTON(buttons[0].button));
  // If the timer never fired its rebuild, the source still points at this stack object and is
  // removed here.
  if (rebuild.rebuilds == 0) {
    g_source_remove(source);
  }

  EXPECT_EQ(1, rebuild.rebuilds);
  EXPECT_EQ("Cannot find " + path + "!", rebuild.seenText);
  // The log line carries the path intact, read from the copy taken before the box ran.
  EXPECT_NE(std::string::npos, LogText().find("Cannot find:" + path));
  // The rebuilt tab still holds exactly one application button.
  EXPECT_EQ(1u, ApplicationButtons(shell, 0).size());
}

// A null id removes StudentInfo.xml instead of writing it.
struct StudentCase {
  const char* name;
  const char* id;    // null: no StudentInfo.xml
  const char* student;
  bool runsPupilcard;
};

void PrintTo(const StudentCase& c, std::ostream* os) { *os << c.name; }

class ShellStudentCheck : public ShellTest, public ::testing::WithParamInterface<StudentCase> {};

TEST_P(ShellStudentCheck, RunsPupilcardOnlyForIncompleteInformation) {
  const StudentCase& c = GetParam();
  if (c.id) {
    WriteStudentInfoXml(c.id, c.student);
  } else {
    QelTest::RemovePath(CONFIG_FILE_DIR + STUDENT_INFO);
  }
  // The recorder counts Pupilcard runs during the shell's start-up.
  m_pupilcard->InstallRecorder();
  WriteLumadeckXml({{"A", "", {}}});
  MakeShell();
  EXPECT_EQ(c.runsPupilcard ? 1 : 0, m_pupilcard->Runs());
}

// Whitespace-only values count as missing, so only an id and a name that both have text skip
// Pupilcard.
INSTANTIATE_TEST_SUITE_P(
    Files, ShellStudentCheck,
    ::testing::Values(StudentCase{"MissingFile", nullptr, nullptr, true},
                      StudentCase{"IdWithoutName", "S-7", "", true},
                      StudentCase{"NameWithoutId", "", "Ada", true},
                      StudentCase{"BlankId", "   ", "Ada", true},
                      StudentCase{"BlankName", "S-7", " ", true},
                      StudentCase{"Complete", "S-7", "Ada", false}),
    [](const ::testing::TestParamInfo<StudentCase>& info) { return info.param.name; });

TEST_F(ShellStudentCheck, UnreadableFileRunsPupilcard) {
  // Truncated XML that cannot be parsed is treated like incomplete information.
  QelTest::WriteFile(CONFIG_FILE_DIR + STUDENT_INFO, "<StudentInfo><StudentID>S-1</Stud");
  m_pupilcard->InstallRecorder();
  WriteLumadeckXml({{"A", "", {}}});
  MakeShell();
  EXPECT_EQ(1, m_pupilcard->Runs());
}

// Start-up order: Pupilcard, then Tutorseek, each run to its end, both before the shell
// registers with the daemon.
TEST_F(ShellStudentCheck, StartUpProgramsRunInOrderBeforeTheCallbackRegistration) {
  ASSERT_TRUE(StartDaemon());
  QelTest::RemovePath(CONFIG_FILE_DIR + STUDENT_INFO);
  const std::string order = m_iconDir + "/order";
  const std::string clients = "'" + QelTest::StudentDaemonProcess::ControlPath() + "' clients";
  m_pupilcard->InstallRecorder("echo pupilcard >> '" + order + "'; " + clients + " >> '" + order +
                               "'; echo pupilcard-end >> '" + order + "'");
  m_tutorseek->InstallRecorder("echo tutorseek >> '" + order + "'; " + clients + " >> '" + order +
                               "'; echo tutorseek-end >> '" + order + "'");
  WriteLumadeckXml({{"A", "", {}}});
  MakeShell();

  // Both had ended when LumadeckWindowInit returned, and no program had registered yet.
  EXPECT_EQ("pupilcard\npupilcard-end\ntutorseek\ntutorseek-end\n", QelTest::ReadFile(order));
  // The shell registers afterwards, as the single client.
  EXPECT_TRUE(WaitForClients(1));
}

TEST_F(ShellStudentCheck, MissingStartUpProgramsAreSkipped) {
  QelTest::RemovePath(CONFIG_FILE_DIR + STUDENT_INFO);
  WriteLumadeckXml({{"A", "", {}}});
  LumadeckWindow& shell = MakeShell();
  // Without the start-up programs the shell still builds its tray icon and its tabs.
  EXPECT_NE(nullptr, shell.GetTrayIcon());
  EXPECT_EQ((std::vector<std::string>{"A", "Favorites"}), TabLabels(shell));
}

}  // namespace
