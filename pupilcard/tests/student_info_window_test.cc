/*
 * Tests the student information window through its widgets and an answerer that records message
 * boxes, adding a real daemon or an unreachable bus where the test needs one. Every fixture test
 * starts with no stored information file. Open builds, initializes and shows a fresh window and
 * lets pending events run. TearDown destroys the toplevel if it still exists. Tests that loop over
 * cases call TearDown themselves, so each case gets a new window. The last two suites run the
 * built program as child processes or call the static trim helper directly.
 */
#include <gtest/gtest.h>


#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "StudentInitialInformationWindow.h"
#include "gui_util.h"
#include "ipc_daemon.h"
#include "log_watch.h"
#include "gui_language.h"
#include "screen_probe.h"

namespace {

using namespace LibQELData;
using QelTest::DialogAnswerer;

// The file Init pre-fills the entries from and the daemon writes to; tests use its presence to
// tell whether anything was saved.
const std::string kStoredInfo = CONFIG_FILE_DIR + STUDENT_INFO;

// Writes the stored information directly, without the window or daemon; as a fatal assertion in a
// void helper, a failed save returns from this helper only, not from the calling test.
void StoreInfo(const std::string& id, const std::string& name) {
  CStudentInfoData info;
  info.SetStudentID(id);
  info.SetStudentName(name);
  ASSERT_EQ(info.Save2File(kStoredInfo), 0);
}

class PupilcardWindow : public ::testing::Test {
 protected:
  // Without this, information saved by an earlier test would pre-fill the entries and change which
  // message appears.
  void SetUp() override { QelTest::RemovePath(kStoredInfo); }

  // Init must return 0; showing and pumping pending events lets the widgets exist on screen before
  // the test types or clicks.
  void Open() {
    m_window.reset(new StudentInitialInformationWindow());
    ASSERT_EQ(m_window->StudentInitialInformationWindowInit(), 0);
    gtk_widget_show_all(m_window->GetWindow());
    QelTest::PumpPending();
  }

  void Type(const std::string& id, const std::string& name) {
    gtk_entry_set_text(GTK_ENTRY(m_window->GetIDEntry()), id.c_str());
    gtk_entry_set_text(GTK_ENTRY(m_window->GetNameEntry()), name.c_str());
  }

  // The button is found by its visible label, so the label must match the active language; the
  // click is delivered from within a main loop so that handlers which open message boxes or end
  // the window can run.
  void Click(const std::string& label) {
    GtkWidget* button = QelTest::FindButtonByLabel(m_window->GetWindow(), label);
    ASSERT_NE(button, nullptr) << label;
    QelTest::RunInMainLoop([button] { gtk_button_clicked(GTK_BUTTON(button)); });
  }

  // The window manager's close request, as the close button sends it.
  void CloseButton() { QelTest::RequestClose(m_window->GetWindow()); }


  // The refusal cases expect focus on the entry the message is about.
  GtkWidget* Focused() { return gtk_window_get_focus(GTK_WINDOW(m_window->GetWindow())); }

  // The null checks make a second call harmless: loop tests call TearDown per case and gtest calls
  // it again at the end, and a window that has ended reports nullptr.
  void TearDown() override {
    if (m_window && m_window->GetWindow()) {
      QelTest::DestroyToplevel(m_window->GetWindow());
    }
    m_window.reset();
  }

  std::unique_ptr<StudentInitialInformationWindow> m_window;
};

// With S-17 and Ada Lovelace stored, both entries show them unchanged; the title is checked in the
// default language.
TEST_F(PupilcardWindow, EntriesStartWithTheStoredInformation) {
  StoreInfo("S-17", "Ada Lovelace");
  Open();
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(m_window->GetIDEntry())), "S-17");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(m_window->GetNameEntry())), "Ada Lovelace");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(m_window->GetWindow())), "Student Information");
}

TEST_F(PupilcardWindow, OkRefusesIncompleteOrInvalidInput) {
  struct Case {
    const char* what;
    std::string id, name;
    std::vector<std::string> messages;
    bool focusOnId;
  };
  // The wording for characters the data library refuses comes from the library itself, so the test
  // follows it; a<b only has to produce some message.
  std::string charsMessage;
  CQELDataTools::IsInputValid("a<b", charsMessage);
  ASSERT_FALSE(charsMessage.empty());
  // Each case expects exactly one warning, and the ID is judged first: with both empty only the ID
  // message appears, and a rejected ID wins over an empty name.
  const Case cases[] = {
      {"blank-only ID", "   ", "Ada", {"The Student ID cannot be empty!"}, true},
      {"both empty", "", "", {"The Student ID cannot be empty!"}, true},
      {"name empty", "S-1", "  ", {"The Student Name cannot be empty!"}, false},
      {"name empty, ID rejected", "a<b", "", {charsMessage}, true},
      {"name rejected", "S-1", "a<b", {charsMessage}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    Type(c.id, c.name);
    DialogAnswerer answerer;
    Click("OK");
    ASSERT_EQ(answerer.Seen().size(), c.messages.size());
    for (size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(answerer.Seen()[i].text, c.messages[i]);
      EXPECT_EQ(answerer.Seen()[i].type, GTK_MESSAGE_WARNING);
      EXPECT_EQ(answerer.Seen()[i].parent, GTK_WINDOW(m_window->GetWindow()));
    }
    // Focus moves to the entry the warning concerns.
    EXPECT_EQ(Focused(), c.focusOnId ? m_window->GetIDEntry() : m_window->GetNameEntry());
    EXPECT_NE(m_window->GetWindow(), nullptr) << "the window must stay";
    EXPECT_FALSE(QelTest::FileExists(kStoredInfo));
    TearDown();
  }
}

// The entries stop at what the input check accepts, counted in characters.
TEST_F(PupilcardWindow, EntriesTakeAtMost64Characters) {
  Open();
  // 64 ASCII x's and 64 two-byte ü's survive, so the name keeps 128 bytes: the limit counts
  // characters, not bytes.
  std::string umlauts;
  for (int i = 0; i < 70; ++i) {
    umlauts += "\xc3\xbc";  // ü
  }
  Type(std::string(70, 'x'), umlauts);
  EXPECT_EQ(64, g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(m_window->GetIDEntry())), -1));
  EXPECT_EQ(64, g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(m_window->GetNameEntry())), -1));
}

// Keys typed into the window on the screen, as a student types them.
TEST_F(PupilcardWindow, EnterAndEscapeWorkAsInAnyDialog) {
  struct Case {
    const char* what;
    bool focusName;                   // start in the name entry, else in the ID entry
    const char* key;
    const char* message;              // the message box the key leads to, "" for none
    bool nameFocusedAfter;
  };
  // Enter in the ID entry only moves on, with no message; Enter in the name entry acts as OK and,
  // with both empty, warns about the ID and focuses it; Escape acts as Cancel and, with nothing
  // stored, refuses to close.
  const Case cases[] = {
      {"Enter in the ID entry goes on to the name", false, "Return", "", true},
      {"Enter in the name entry is OK", true, "Return", "The Student ID cannot be empty!", false},
      {"Escape is Cancel", false, "Escape",
       "The Student ID and Student Name cannot be empty in your system.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    gtk_widget_grab_focus(c.focusName ? m_window->GetNameEntry() : m_window->GetIDEntry());
    DialogAnswerer answerer;
    // Keys go to the real window on screen, so the message box is awaited with PumpUntil rather
    // than expected during the call.
    ASSERT_TRUE(QelTest::PressKeys(m_window->GetWindow(), {c.key}));
    // A non-empty message text means the key must lead to a message box.
    if (*c.message) {
      ASSERT_TRUE(QelTest::PumpUntil([&] { return !answerer.Seen().empty(); }));
      EXPECT_EQ(c.message, answerer.Seen()[0].text);
    } else {
      QelTest::PumpPending();
      EXPECT_TRUE(answerer.Seen().empty());
    }
    EXPECT_EQ(Focused(), c.nameFocusedAfter ? m_window->GetNameEntry() : m_window->GetIDEntry());
    ASSERT_NE(m_window->GetWindow(), nullptr);
    TearDown();
  }
}

// Every text readable whole, in English and in German, whose texts are longer.
TEST_F(PupilcardWindow, NoTextIsCutInEnglishOrGerman) {
  // German runs under de_DE.UTF-8 and English under the C locale; the assertion on Active stops a
  // case whose language could not be switched.
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    QelTest::ScopedLanguage scoped(language, std::string(language) == "de" ? "de_DE.UTF-8" : "C");
    ASSERT_TRUE(scoped.Active());
    Open();
    ASSERT_TRUE(QelTest::WaitUntilViewable(m_window->GetWindow()));
    if (std::string(language) == "de") {
      EXPECT_STREQ("Schülerdaten", gtk_window_get_title(GTK_WINDOW(m_window->GetWindow())));
    }
    // CutTexts lists the texts not shown whole; only an empty list passes.
    EXPECT_EQ(std::vector<std::string>{}, QelTest::CutTexts(m_window->GetWindow()));
    TearDown();
  }
}

// With the ID stored but the name empty, both Cancel and the close request warn once and keep the
// window with focus on the ID entry; one window serves both rounds.
TEST_F(PupilcardWindow, CancelAndCloseStayWhileTheStoredInformationIsIncomplete) {
  StoreInfo("S-1", "");
  Open();
  for (int viaCloseButton = 0; viaCloseButton < 2; ++viaCloseButton) {
    SCOPED_TRACE(viaCloseButton ? "close button" : "Cancel");
    DialogAnswerer answerer;
    if (viaCloseButton) {
      CloseButton();
    } else {
      Click("Cancel");
    }
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text,
              "The Student ID and Student Name cannot be empty in your system.");
    ASSERT_NE(m_window->GetWindow(), nullptr);
    EXPECT_EQ(Focused(), m_window->GetIDEntry());
  }
}

TEST_F(PupilcardWindow, CancelAndCloseEndOnceTheStoredInformationIsComplete) {
  for (int viaCloseButton = 0; viaCloseButton < 2; ++viaCloseButton) {
    SCOPED_TRACE(viaCloseButton ? "close button" : "Cancel");
    // The previous round stored complete information, so each round starts again from nothing.
    QelTest::RemovePath(kStoredInfo);
    Open();
    // Typed but not saved does not count; what is stored does.
    Type("S-2", "Grace");
    StoreInfo("S-2", "Grace Hopper");
    DialogAnswerer answerer;
    if (viaCloseButton) {
      CloseButton();
    } else {
      Click("Cancel");
    }
    EXPECT_TRUE(answerer.Seen().empty());
    EXPECT_EQ(m_window->GetWindow(), nullptr);
    TearDown();
  }
}

// OK ends the window at once while the daemon writes asynchronously, so the stored file is polled
// until it loads; the blanks around S-42 and Ada Lovelace are dropped, the inner blank kept.
TEST_F(PupilcardWindow, OkSendsTheTrimmedValuesAndTheDaemonStoresThem) {
  QelTest::StudentDaemonProcess daemon;
  ASSERT_TRUE(daemon.Start());
  Open();
  Type("  S-42 ", " Ada Lovelace  ");
  DialogAnswerer answerer;
  Click("OK");
  EXPECT_TRUE(answerer.Seen().empty());
  EXPECT_EQ(m_window->GetWindow(), nullptr) << "OK with two valid values ends the program";
  // The entries keep what was typed; only the copies sent are trimmed.
  CStudentInfoData stored;
  ASSERT_TRUE(QelTest::WaitUntil([&] { return stored.LoadFromFile(kStoredInfo) == 0; }));
  EXPECT_EQ(stored.GetStudentID(), "S-42");
  EXPECT_EQ(stored.GetStudentName(), "Ada Lovelace");
}

// Without a daemon, OK still ends the window and nothing is stored; the failure shows as a level-2
// log line.
TEST_F(PupilcardWindow, OkEndsEvenWhenTheDaemonIsNotRunning) {
  Open();
  Type("S-42", "Ada");
  QelTest::LogWatch log;
  DialogAnswerer answerer;
  Click("OK");
  EXPECT_EQ(m_window->GetWindow(), nullptr);
  EXPECT_FALSE(QelTest::FileExists(kStoredInfo));
  EXPECT_TRUE(log.HasLine("Cannot save the student information", 2)) << log.Written();
}

// Unlike a missing daemon, an unreachable bus makes the window warn the student before it ends,
// and the log names the missing connection.
TEST_F(PupilcardWindow, WithoutADaemonLinkOkSaysSoAndEnds) {
  // No bus at all: the library hands out no handle, so nothing can be sent.
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qel-test-bus", TRUE);
  Open();
  Type("S-42", "Ada");
  QelTest::LogWatch log;
  DialogAnswerer answerer;
  Click("OK");
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].text,
            "Your student information cannot be saved now because the student service is not "
            "running. You will be asked again next time.");
  EXPECT_EQ(answerer.Seen()[0].type, GTK_MESSAGE_WARNING);
  EXPECT_EQ(m_window->GetWindow(), nullptr);
  EXPECT_FALSE(QelTest::FileExists(kStoredInfo));
  EXPECT_TRUE(log.HasLine("Cannot save the student information: no connection", 2)) << log.Written();
}

// The first instance's window is awaited by its WM class before the second starts; the second
// exits with 0 and no second window appears.
TEST(PupilcardProcess, ASecondPupilcardEndsAtOnce) {
  const std::string program = PUPILCARD_PROGRAM;
  QelTest::RemovePath(kStoredInfo);
  QelTest::ChildProcess first({program});
  ASSERT_TRUE(QelTest::WaitUntil(
      [] { return QelTest::FindWindowsByWmClass("Student Information", "QEL").size() == 1; }));
  QelTest::ChildProcess second({program});
  ASSERT_TRUE(second.Wait());
  EXPECT_EQ(second.ExitCode(), 0);
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(QelTest::FindWindowsByWmClass("Student Information", "QEL").size(), 1u);
}

// Only spaces go: the leading tab stays, the inner double space stays, and all-blank or empty text
// becomes empty.
TEST(PupilcardTrim, RemovesOnlySurroundingBlanks) {
  const std::pair<std::string, std::string> cases[] = {
      {"  S-1  ", "S-1"}, {"     ", ""}, {"", ""}, {"\tS-1 ", "\tS-1"}, {"Ada  Lovelace", "Ada  Lovelace"}};
  for (const auto& c : cases) {
    std::string text = c.first;
    StudentInitialInformationWindow::TrimSpace(text);
    EXPECT_EQ(text, c.second) << "'" << c.first << "'";
  }
}

}  // namespace
