// The administrator login against the real daemon. Users and the group "admin" come from
// nss_wrapper (preloaded into this test and the daemon, see CMakeLists.txt); the daemon checks
// passwords with pam_matrix from a PAM folder of the test's own.
#include <gtest/gtest.h>

#include "AdministratorLogin.h"
#include "InputAccountWindow.h"
#include "LibQELData.h"
#include "gui_util.h"
#include "ipc_daemon.h"

namespace {

using Wardkit::InputAccountWindow;

// Both the auth and the account lines of the test's PAM file load this module, so every password
// check and account check the daemon makes reads the passdb written in SetUp.
constexpr const char* kPamMatrix = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";
const std::string kLongMember(65, 'a');  // in "admin", but refused by the input check
const char* const kNotMember = "You are not belong to the admin group !";
const char* const kWrongPassword = "The username or password is wrong,Please input again!";

class WardkeepLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = QelTest::MakeTempDir("wardkeep-login");
    const std::string passdb = m_dir + "/passdb";
    // Each line is user:password:service, and the service matches the PAM file's name at the next
    // step, so only logins for that service are checked against these passwords.
    QelTest::WriteFile(passdb, "teacher:goodpass:qel-studentd\n"
                               "pupil:pupilpass:qel-studentd\n"
                               "chief:chiefpass:qel-studentd\n" +
                                   kLongMember + ":longpass:qel-studentd\n");
    QelTest::WriteFile(m_dir + "/pam/qel-studentd",
                       std::string("auth required ") + kPamMatrix + " passdb=" + passdb + "\n" +
                           "account required " + kPamMatrix + " passdb=" + passdb + "\n");
    QelTest::StudentDaemonConfig config;
    // The daemon reads its PAM files from the test's folder, and the high failure limit keeps the
    // many failed logins of these tests from tripping any limit of the daemon's own.
    config.extraArgs = {"--pam-config-dir", m_dir + "/pam", "--max-failures", "100"};
    ASSERT_TRUE(m_daemon.Start(config));
    // Every test starts with a shown and mapped login window, so focus and key checks see a real
    // window.
    Open();
  }

  void TearDown() override {
    // A test may already have ended the login, which leaves GetWindow null, so only a window that
    // still exists is destroyed.
    if (m_login && m_login->GetWindow()) {
      QelTest::DestroyToplevel(m_login->GetWindow());
    }
    // The GDK lock is given up while the window object is deleted and taken back afterwards, so
    // the fixture still holds it as the harness expects.
    gdk_threads_leave();
    m_login.reset();
    gdk_threads_enter();
    m_daemon.Stop();
    QelTest::RemovePath(m_dir);
  }

  void Open() {
    m_login.reset(new InputAccountWindow());
    ASSERT_EQ(0, m_login->Init());
    gtk_widget_show(m_login->GetWindow());
    QelTest::PumpUntil([&] { return gtk_widget_get_mapped(m_login->GetWindow()); });
  }

  void Type(const std::string& account, const std::string& password) {
    gtk_entry_set_text(GTK_ENTRY(m_login->GetAccountEntry()), account.c_str());
    gtk_entry_set_text(GTK_ENTRY(m_login->GetPasswordEntry()), password.c_str());
  }

  void Try(const std::string& account, const std::string& password) {
    Type(account, password);
    GtkWidget* ok = QelTest::FindButtonByLabel(m_login->GetWindow(), "OK");
    ASSERT_NE(nullptr, ok);
    // The click runs inside the main loop, so the window's handlers, and any dialog they run,
    // behave as they do for a real click.
    QelTest::RunInMainLoop([ok] { gtk_button_clicked(GTK_BUTTON(ok)); });
  }

  std::string Message() { return gtk_label_get_text(GTK_LABEL(m_login->GetMessageLabel())); }
  std::string Account() { return gtk_entry_get_text(GTK_ENTRY(m_login->GetAccountEntry())); }
  std::string Password() { return gtk_entry_get_text(GTK_ENTRY(m_login->GetPasswordEntry())); }
  int Result() {
    // 99 is none of the results these tests expect (-1 undecided, 0 refused, 1 accepted), so a
    // call that leaves the value untouched shows up as 99.
    int result = 99;
    m_login->GetLoginResult(result);
    return result;
  }

  std::string m_dir;
  QelTest::StudentDaemonProcess m_daemon;
  std::unique_ptr<InputAccountWindow> m_login;
};

TEST_F(WardkeepLoginTest, StartsAsked) {
  EXPECT_EQ("Please input administrator's username and password.", Message());
  EXPECT_STREQ("Input Account ", gtk_window_get_title(GTK_WINDOW(m_login->GetWindow())));
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(m_login->GetPasswordEntry())));
  EXPECT_EQ(m_login->GetAccountEntry(), gtk_window_get_focus(GTK_WINDOW(m_login->GetWindow())));
  EXPECT_EQ(-1, Result());
}

TEST_F(WardkeepLoginTest, EachFailureSaysWhyAndEmptiesItsFields) {
  std::string tooLong;
  // The expected message is taken from the same input check the window uses, so the case below
  // follows the library's own wording for a 65-character name.
  LibQELData::CQELDataTools::IsInputValid(kLongMember, tooLong);
  struct Case {
    const char* what;
    std::string account, password;
    std::string message;
    bool keepsAccount;
  } cases[] = {
      {"not in admin's member list", "pupil", "pupilpass", kNotMember, false},
      {"admin only as primary group", "chief", "chiefpass", kNotMember, false},
      {"empty account", "", "", kNotMember, false},
      {"refused by the input check", kLongMember, "longpass", tooLong, true},
      {"wrong password", "teacher", "wrong", kWrongPassword, false},
  };
  // Only the input-check case keeps its account text. Every case empties the password and puts
  // focus back on the account entry.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Try(c.account, c.password);
    EXPECT_EQ(c.message, Message());
    EXPECT_EQ(c.keepsAccount ? c.account : "", Account());
    EXPECT_EQ("", Password());
    EXPECT_EQ(m_login->GetAccountEntry(),
              gtk_window_get_focus(GTK_WINDOW(m_login->GetWindow())));
    ASSERT_NE(nullptr, m_login->GetWindow()) << "one failure does not end the login";
    EXPECT_EQ(-1, Result());
    // Each case gets a fresh window, so the failure count of earlier cases never carries into this
    // one. Five cases on one window would end it at the third.
    QelTest::DestroyToplevel(m_login->GetWindow());
    Open();
  }
}

// Three different kinds of failure are made: not a member, wrong password, and refused by the
// input check. All of them count towards the same limit.
TEST_F(WardkeepLoginTest, TheThirdFailureOfAnyKindEndsTheLogin) {
  Try("pupil", "pupilpass");
  Try("teacher", "wrong");
  ASSERT_NE(nullptr, m_login->GetWindow());
  Try(kLongMember, "longpass");
  EXPECT_EQ(nullptr, m_login->GetWindow());
  EXPECT_EQ(0, Result());
}

// "ghost" has no passdb entry. The third attempt is still allowed and succeeds, ending the window
// with result 1.
TEST_F(WardkeepLoginTest, AGoodLoginAfterTwoFailuresIsAccepted) {
  Try("teacher", "wrong");
  Try("ghost", "goodpass");
  Try("teacher", "goodpass");
  EXPECT_EQ(nullptr, m_login->GetWindow());
  EXPECT_EQ(1, Result());
}

TEST_F(WardkeepLoginTest, EnterWorksOnlyInThePasswordEntry) {
  Type("teacher", "wrong");
  GtkWidget* account = m_login->GetAccountEntry();
  // Three activations of the account entry would end the login if each one counted as an attempt.
  // The unchanged prompt and account show that none did.
  for (int i = 0; i < 3; ++i) {
    QelTest::RunInMainLoop([account] { gtk_widget_activate(account); });
  }
  EXPECT_EQ("Please input administrator's username and password.", Message());
  EXPECT_EQ("teacher", Account());

  GtkWidget* password = m_login->GetPasswordEntry();
  QelTest::RunInMainLoop([password] { gtk_widget_activate(password); });
  EXPECT_EQ(kWrongPassword, Message());
  Type("teacher", "goodpass");
  QelTest::RunInMainLoop([password] { gtk_widget_activate(password); });
  EXPECT_EQ(1, Result());
}

TEST_F(WardkeepLoginTest, CancelLeavesTheLoginUndecided) {
  Try("teacher", "wrong");
  GtkWidget* cancel = QelTest::FindButtonByLabel(m_login->GetWindow(), "Cancel");
  ASSERT_NE(nullptr, cancel);
  QelTest::RunInMainLoop([cancel] { gtk_button_clicked(GTK_BUTTON(cancel)); });
  EXPECT_EQ(nullptr, m_login->GetWindow());
  EXPECT_EQ(-1, Result());
}

// Without a link to the daemon no password can be checked: each attempt says so and counts.
TEST_F(WardkeepLoginTest, WithoutTheStudentServiceEachAttemptSaysSoAndCounts) {
  QelTest::DestroyToplevel(m_login->GetWindow());
  // A window built with a null argument has no link to the daemon, so each OK fails before any
  // password is checked.
  m_login.reset(new InputAccountWindow(nullptr));
  ASSERT_EQ(0, m_login->Init());
  gtk_widget_show(m_login->GetWindow());
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    Try("teacher", "goodpass");
    // After the third attempt the window is gone, so its message and entries can only be read on
    // the first two.
    if (attempt < 3) {
      EXPECT_EQ("The student service cannot be reached. Please try again later.", Message());
      EXPECT_EQ("teacher", Account());
      EXPECT_EQ("", Password());
    }
  }
  EXPECT_EQ(nullptr, m_login->GetWindow());
  EXPECT_EQ(0, Result());
}

// Shared between the test and the timeout callback: the window the dialog must be transient for,
// and what the callback saw there.
struct AgainSeen {
  GtkWindow* parent = nullptr;
  bool found = false, modal = false;
  std::string prompt;
};

// Answers the second login: records it, then types the good password and presses Enter.
gboolean AnswerLoginAgain(gpointer data) {
  AgainSeen* seen = static_cast<AgainSeen*>(data);
  for (GtkWidget* widget : QelTest::ToplevelList()) {
    // At most one dialog is answered, and the loop stops right after it.
    if (seen->found) {
      break;
    }
    GtkWindow* w = GTK_WINDOW(widget);
    // Only a mapped window that is transient for the given parent counts, which is also how the
    // test checks that the dialog appears over the main window.
    if (gtk_window_get_transient_for(w) != seen->parent || !gtk_widget_get_mapped(GTK_WIDGET(w))) {
      continue;
    }
    seen->found = true;
    seen->modal = gtk_window_get_modal(w);
    std::vector<GtkWidget*> entries;
    for (GtkWidget* c : QelTest::Descendants(GTK_WIDGET(w))) {
      // The first label found becomes the prompt. The first two entries are taken as account and
      // password, in widget order.
      if (GTK_IS_LABEL(c) && seen->prompt.empty()) {
        seen->prompt = gtk_label_get_text(GTK_LABEL(c));
      }
      if (GTK_IS_ENTRY(c)) {
        entries.push_back(c);
      }
    }
    gtk_entry_set_text(GTK_ENTRY(entries.at(0)), "teacher");
    gtk_entry_set_text(GTK_ENTRY(entries.at(1)), "goodpass");
    gtk_widget_activate(entries.at(1));
  }
  // Returning FALSE once the dialog is answered removes the timeout. While nothing has been found,
  // it keeps polling every 30 ms.
  return !seen->found;
}

TEST_F(WardkeepLoginTest, LoggingInAgainSaysWhyOverTheMainWindow) {
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(parent);
  IPCAPI::IPCStudentAPI* api = nullptr;
  ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &api));
  AgainSeen seen;
  seen.parent = GTK_WINDOW(parent);
  guint source = gdk_threads_add_timeout(30, AnswerLoginAgain, &seen);
  bool accepted = false;
  QelTest::RunInMainLoop([&] { accepted = Wardkit::LogInAgain(GTK_WINDOW(parent), api); });
  // The source is removed only when it never fired successfully, because a source that returned
  // FALSE is already gone and GLib warns about removing an unknown ID.
  if (!seen.found) {
    g_source_remove(source);
  }
  EXPECT_TRUE(seen.found);
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ("The student service no longer knows your login (it may have restarted). Please "
            "log in again.",
            seen.prompt);
  EXPECT_TRUE(accepted);
  gtk_widget_destroy(parent);
  // The GDK lock is released around shutting down the IPC library, as in TearDown, so nothing it
  // waits for is blocked by the test holding that lock.
  gdk_threads_leave();
  IPCAPI::UninitializeQELLibrary(api);
  gdk_threads_enter();
}

}  // namespace
