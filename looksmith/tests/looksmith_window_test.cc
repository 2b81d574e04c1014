// Looksmith's window with a real theme settings file in the staged root: the fields it fills,
// the checks of OK in order, the save with its message to the shell, and the text helpers.
#include <gtest/gtest.h>

#include <climits>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "LooksmithWindow.h"
#include "gui_util.h"
#include "ipc_daemon.h"
#include "log_watch.h"
#include "message_listener.h"

namespace {

using namespace LibQELData;
using QelTest::DialogAnswerer;

// The same path the window's ThemeFile builds, so the tests write the file the window loads and
// read back what it saves.
const std::string kThemeXml = CONFIG_FILE_DIR + QEL_THEME;
const std::string kImage = QEL_IMAGE_APP_DEFAULT_ICON;
const char kSaveFailed[] = "The theme settings could not be saved. Please try again.";

// Values are pasted into the XML unescaped, so they must contain no quotes, ampersands or angle
// brackets.
void WriteTheme(const std::string& image, const std::string& font, int size,
                const std::vector<std::pair<std::string, int>>& themes) {
  std::string xml = "<QELTheme><ImagePath>" + image + "</ImagePath><FontName>" + font +
                    "</FontName><FontSize>" + std::to_string(size) + "</FontSize><ThemeList>";
  for (const auto& t : themes) {
    xml += "<Theme ThemeName=\"" + t.first + "\" IsCurrentTheme=\"" + std::to_string(t.second) +
           "\"/>";
  }
  QelTest::WriteFile(kThemeXml, xml + "</ThemeList></QELTheme>\n");
}

std::string Text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

class LooksmithTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteTheme(kImage, "Sans", 10, {{"Blue", 1}, {"Green", 0}}); }
  // The window is destroyed before the object is reset, because the LooksmithWindow destructor
  // destroys no widgets.
  void TearDown() override {
    if (m_window && m_window->GetWindow()) {
      QelTest::DestroyToplevel(m_window->GetWindow());
    }
    m_window.reset();
    QelTest::RemovePath(kThemeXml);
  }

  // Destroys any earlier window first, so each case starts with one fresh window built from the
  // current file.
  void Open() {
    if (m_window && m_window->GetWindow()) {
      QelTest::DestroyToplevel(m_window->GetWindow());
    }
    m_window.reset(new LooksmithWindow());
    ASSERT_EQ(0, m_window->LooksmithWindowInit());
    m_window->LooksmithWindowShow();
    QelTest::PumpPending();
  }

  void Fill(const std::string& image, const std::string& theme, const std::string& font,
            const std::string& size) {
    gtk_entry_set_text(GTK_ENTRY(m_window->GetImageEntry()), image.c_str());
    gtk_entry_set_text(GTK_ENTRY(ThemeEntry()), theme.c_str());
    gtk_entry_set_text(GTK_ENTRY(m_window->GetFontNameEntry()), font.c_str());
    gtk_entry_set_text(GTK_ENTRY(m_window->GetFontSizeEntry()), size.c_str());
  }

  GtkWidget* ThemeEntry() { return gtk_bin_get_child(GTK_BIN(m_window->GetThemeCombo())); }
  GtkWidget* Focused() { return gtk_window_get_focus(GTK_WINDOW(m_window->GetWindow())); }

  // ASSERT_NE in this void helper only returns from Click, so a missing button is reported without
  // aborting the test.
  void Click(const std::string& label) {
    GtkWidget* button = QelTest::FindButtonByLabel(m_window->GetWindow(), label);
    ASSERT_NE(button, nullptr) << label;
    QelTest::RunInMainLoop([button] { gtk_button_clicked(GTK_BUTTON(button)); });
  }

  std::unique_ptr<LooksmithWindow> m_window;
};

// Blue and Red are both flagged; the loop in InitUISetting sets each in turn, so index 2, Red,
// stays active.
TEST_F(LooksmithTest, FieldsComeFromTheFileAndTheLaterFlaggedThemeIsActive) {
  WriteTheme(kImage, "DejaVu Serif", 14, {{"Blue", 1}, {"Green", 0}, {"Red", 1}});
  Open();
  EXPECT_EQ(kImage, Text(m_window->GetImageEntry()));
  EXPECT_EQ("DejaVu Serif", Text(m_window->GetFontNameEntry()));
  EXPECT_EQ("14", Text(m_window->GetFontSizeEntry()));
  EXPECT_EQ(2, gtk_combo_box_get_active(GTK_COMBO_BOX(m_window->GetThemeCombo())));
  EXPECT_EQ("Red", Text(ThemeEntry()));
  EXPECT_STREQ("Theme Setting", gtk_window_get_title(GTK_WINDOW(m_window->GetWindow())));
}

// Neither content loads, so InitUISetting returns early and every field stays empty.
TEST_F(LooksmithTest, AFailedLoadLeavesEveryFieldEmpty) {
  for (const char* content : {"<QELTheme><FontSize>oops</FontSize></QELTheme>", "not xml"}) {
    SCOPED_TRACE(content);
    QelTest::WriteFile(kThemeXml, content);
    Open();
    EXPECT_EQ("", Text(m_window->GetImageEntry()));
    EXPECT_EQ("", Text(ThemeEntry()));
    EXPECT_EQ("", Text(m_window->GetFontNameEntry()));
    EXPECT_EQ("", Text(m_window->GetFontSizeEntry()));
    EXPECT_EQ(0, gtk_tree_model_iter_n_children(
                     gtk_combo_box_get_model(GTK_COMBO_BOX(m_window->GetThemeCombo())), nullptr));
  }
}

// Each case puts values that would also fail into the fields checked later: for example, "a
// folder" has theme "a<b". This proves the earliest failing check is the only one that speaks.
TEST_F(LooksmithTest, OkChecksInOrderWithOneMessageAndTheFocusOnTheField) {
  // The font entries take at most 64 characters, so only the theme text can be too long.
  std::string tooLong(65, 'x'), lengthMessage, charsMessage;
  CQELDataTools::IsInputValid(tooLong, lengthMessage);
  CQELDataTools::IsInputValid("a<b", charsMessage);
  const std::string folder = CONFIG_FILE_DIR + "image";
  const std::string missing = CONFIG_FILE_DIR + "no-such-picture.png";
  const std::string range = "The font size must be a number from 0 to 1000!";
  enum Field { IMAGE, THEME, FONT, SIZE };
  struct Case {
    const char* what;
    std::string image, theme, font, size, message;
    Field focus;
    bool centred;
  } cases[] = {
      {"blank path", "   ", "a<b", "a<b", "a<b", "The image path can not be empty!", IMAGE, false},
      {"a folder", " " + folder + " ", "a<b", "Sans", "10", "Cannot find " + folder + "!", IMAGE,
       true},
      {"a missing file", missing, "Blue", "Sans", "10", "Cannot find " + missing + "!", IMAGE,
       true},
      {"a theme text too long", kImage, tooLong, "a<b", "10", lengthMessage, THEME, false},
      {"a rejected font name", kImage, "Blue", "a<b", "a<b", charsMessage, FONT, false},
      {"a rejected size text", kImage, "Blue", "Sans", "1/2", charsMessage, SIZE, false},
      {"a negative size", kImage, "Blue", "Sans", "-3", range, SIZE, false},
      {"a size too large", kImage, "Blue", "Sans", "1001pt", range, SIZE, false},
  };
  // Read once before the loop; no case may change the file.
  const std::string before = QelTest::ReadFile(kThemeXml);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    Fill(c.image, c.theme, c.font, c.size);
    DialogAnswerer answerer;
    Click("OK");
    // Exactly one message: CheckFields stops at the first failing check.
    ASSERT_EQ(1u, answerer.Seen().size());
    EXPECT_EQ(c.message, answerer.Seen()[0].text);
    EXPECT_EQ(GTK_MESSAGE_WARNING, answerer.Seen()[0].type);
    EXPECT_TRUE(answerer.Seen()[0].modal);
    EXPECT_EQ(c.centred, answerer.Seen()[0].position == GTK_WIN_POS_CENTER);
    EXPECT_EQ(GTK_WINDOW(m_window->GetWindow()), answerer.Seen()[0].parent);
    GtkWidget* expected[] = {m_window->GetImageEntry(), ThemeEntry(),
                             m_window->GetFontNameEntry(), m_window->GetFontSizeEntry()};
    EXPECT_EQ(expected[c.focus], Focused());
    ASSERT_NE(nullptr, m_window->GetWindow());
    EXPECT_EQ(before, QelTest::ReadFile(kThemeXml)) << "nothing is written";
  }
}

// The daemon must see the window's library as a client before OK is pressed, otherwise the posted
// message would not be heard.
TEST_F(LooksmithTest, OkStoresTrimmedValuesMarksOnlyAPickedThemeAndPostsOnce) {
  QelTest::StudentDaemonProcess daemon;
  ASSERT_TRUE(daemon.Start());
  QelTest::MessageListener listener;
  ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));
  struct Case {
    const char* what;
    int pick;           // index picked from the list, or -1
    std::string typed;  // typed instead when not picked
    std::string size;
    int storedSize;
    std::vector<int> current;
  } cases[] = {
      {"picked Green", 1, "", " 12pt ", 12, {0, 1}},
      {"typed a listed name", -1, "Green", "10.5", 10, {0, 0}},
      {"typed a new name", -1, "Purple", "abc", 0, {0, 0}},
      {"size too long for an int", 0, "", "99999999999", 0, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is rewritten with both themes flagged in each case, so the result shows StoreFields
    // clearing flags rather than keeping old ones.
    WriteTheme(kImage, "Sans", 10, {{"Blue", 1}, {"Green", 1}});
    Open();
    // The padding around the path and font name checks that trimmed text is what gets stored.
    Fill("  " + kImage + " ", "", "  Serif Bold ", c.size);
    if (c.pick >= 0) {
      gtk_combo_box_set_active(GTK_COMBO_BOX(m_window->GetThemeCombo()), c.pick);
    } else {
      gtk_entry_set_text(GTK_ENTRY(ThemeEntry()), c.typed.c_str());
    }
    DialogAnswerer answerer;
    Click("OK");
    EXPECT_TRUE(answerer.Seen().empty());
    EXPECT_EQ(nullptr, m_window->GetWindow());
    CQELThemeData stored;
    ASSERT_EQ(0, stored.LoadFromFile(kThemeXml));
    EXPECT_EQ(kImage, stored.GetImagePath());
    EXPECT_EQ("Serif Bold", stored.GetFontName());
    EXPECT_EQ(c.storedSize, stored.GetFontSize());
    std::vector<int> current;
    for (const CTheme* t : *stored.GetPThemeList()) {
      current.push_back(t->GetIsCurrentTheme());
    }
    EXPECT_EQ(c.current, current);
    // One message per successful save.
    EXPECT_EQ("OnMessage 0 Looksmith\n", listener.HeardUntilNow());
  }
}

TEST_F(LooksmithTest, CancelAndTheCloseBoxNeitherWriteNorPost) {
  QelTest::StudentDaemonProcess daemon;
  ASSERT_TRUE(daemon.Start());
  QelTest::MessageListener listener;
  ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));
  const std::string before = QelTest::ReadFile(kThemeXml);
  for (int closeBox = 0; closeBox < 2; ++closeBox) {
    SCOPED_TRACE(closeBox ? "close box" : "Cancel");
    Open();
    Fill(kImage, "Green", "Serif", "20");
    DialogAnswerer answerer;
    if (closeBox) {
      // The window has no delete-event handler, so the close request ends in the default destroy,
      // like Cancel.
      QelTest::RequestClose(m_window->GetWindow());
    } else {
      Click("Cancel");
    }
    EXPECT_TRUE(answerer.Seen().empty());
    EXPECT_EQ(nullptr, m_window->GetWindow());
    EXPECT_EQ(before, QelTest::ReadFile(kThemeXml));
  }
  EXPECT_EQ("", listener.HeardUntilNow());
}

TEST_F(LooksmithTest, AFailedSaveSaysSoKeepsTheChoiceAndPostsNothing) {
  QelTest::StudentDaemonProcess daemon;
  ASSERT_TRUE(daemon.Start());
  QelTest::MessageListener listener;
  ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));
  Open();
  Fill(kImage, "Blue", "Serif", "20");
  // A folder in the file's place: the data library cannot replace it.
  QelTest::RemovePath(kThemeXml);
  QelTest::MakeDirs(kThemeXml + "/in-the-way");
  QelTest::LogWatch log;
  DialogAnswerer answerer;
  Click("OK");
  ASSERT_EQ(1u, answerer.Seen().size());
  EXPECT_EQ(kSaveFailed, answerer.Seen()[0].text);
  ASSERT_NE(nullptr, m_window->GetWindow()) << "the student can try again or cancel";
  EXPECT_EQ("Serif", Text(m_window->GetFontNameEntry()));
  // The failure is logged as well as shown to the student.
  EXPECT_TRUE(log.HasLine("Cannot save the theme settings", 2)) << log.Written();
  EXPECT_EQ("", listener.HeardUntilNow());
}

// Answers the font chooser as a student does: picks a font and presses OK.
gboolean PickFontStatic(gpointer font) {
  // Answers only a visible font chooser; while none is showing, the timeout does nothing and keeps
  // firing.
  for (GtkWidget* w : QelTest::ToplevelList()) {
    if (!GTK_IS_FONT_SELECTION_DIALOG(w) || !gtk_widget_get_visible(w)) {
      continue;
    }
    gtk_font_selection_dialog_set_font_name(GTK_FONT_SELECTION_DIALOG(w),
                                            static_cast<const char*>(font));
    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
  }
  return TRUE;  // removed by the test once the chooser is gone
}

TEST_F(LooksmithTest, TheFontChooserFillsNameAndSize) {
  Open();
  // Fires every 50 ms while Click runs the chooser's nested gtk_dialog_run, and answers it once it
  // appears.
  guint source = gdk_threads_add_timeout(50, PickFontStatic, (gpointer) "DejaVu Sans Bold 14");
  Click("Change...");
  // Removed only after Click returns, that is, after the chooser has been destroyed.
  g_source_remove(source);
  EXPECT_EQ("DejaVu Sans Bold", Text(m_window->GetFontNameEntry()));
  EXPECT_EQ("14", Text(m_window->GetFontSizeEntry()));
}

TEST(LooksmithText, ParseFontString) {
  struct Case {
    std::string font, size, wantFont, wantSize;
  } cases[] = {
      {"Sans Bold 12", "9", "Sans Bold", "12"},
      {"DejaVu Sans Bold 14", "", "DejaVu Sans Bold", "14"},
      {"Sans", "9", "Sans", "9"},       // no space: nothing changes
      {"", "9", "", "9"},               // empty: nothing changes
      {"Sans ", "9", "Sans", ""},       // the size part may be empty
      {"Sans  12", "9", "Sans ", "12"}, // spaces before the last one stay in the name
  };
  // Each case is copied, so the input strings are modified freely.
  for (Case c : cases) {
    SCOPED_TRACE("'" + c.font + "'");
    EXPECT_EQ(0, LooksmithWindow::ParseFontString(c.font, c.size));
    EXPECT_EQ(c.wantFont, c.font);
    EXPECT_EQ(c.wantSize, c.size);
  }
}

TEST(LooksmithText, ConversionsReadAsAStreamDoes) {
  struct Case {
    std::string text;
    int value;
    bool ok;
  } cases[] = {
      {"12", 12, true},          {"12pt", 12, true},       {"10.5", 10, true},
      {"  +7", 7, true},         {"-3", -3, true},         {"abc", 0, false},
      {"", 0, false},            {"99999999999", 0, false}, {"2147483647", INT_MAX, true},
  };
  for (Case c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    // Starts at 42 to show that a failed read resets the value to 0.
    int value = 42;
    EXPECT_EQ(c.ok, LooksmithWindow::ConvertString2Int(c.text, value));
    EXPECT_EQ(c.value, value);
  }
  for (int value : {0, 14, -5, INT_MIN}) {
    std::string text = "old";
    EXPECT_TRUE(LooksmithWindow::ConvertInt2String(value, text));
    EXPECT_EQ(std::to_string(value), text);
  }
  // Only 0x20 is trimmed, so the leading tab stays.
  std::string blanks = "  \tSans  ";
  LooksmithWindow::TrimSpace(blanks);
  EXPECT_EQ("\tSans", blanks);
}

}  // namespace
