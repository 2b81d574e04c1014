// Wardkeep's main window against the real daemon: the lock display and its sensitivities, manual
// lock and unlock, the library's dialogs.
#include <sys/stat.h>

#include <algorithm>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "gui_language.h"
#include "log_watch.h"
#include "screen_probe.h"
#include "wardkeep_test_env.h"

namespace WardkeepTest {
namespace {

using namespace LibQELData;

// The picture a GtkImage shows, compared by its pixels' middle and its size.
bool SamePicture(GtkWidget* image, const std::string& file) {
  if (!GTK_IS_IMAGE(image) || gtk_image_get_storage_type(GTK_IMAGE(image)) != GTK_IMAGE_PIXBUF) {
    return false;
  }
  GdkPixbuf* shown = gtk_image_get_pixbuf(GTK_IMAGE(image));
  GdkPixbuf* expected = gdk_pixbuf_new_from_file_at_size(file.c_str(), 85, 85, nullptr);
  if (!expected) {
    return false;
  }
  const bool same = gdk_pixbuf_get_width(shown) == gdk_pixbuf_get_width(expected) &&
                    gdk_pixbuf_get_height(shown) == gdk_pixbuf_get_height(expected) &&
                    memcmp(gdk_pixbuf_get_pixels(shown), gdk_pixbuf_get_pixels(expected),
                           gdk_pixbuf_get_rowstride(shown) * gdk_pixbuf_get_height(shown)) == 0;
  g_object_unref(expected);
  return same;
}

const std::string kLockPicture = QEL_RESOURCE_IMAGE_PATH + "gui_lock.png";
const std::string kUnlockPicture = QEL_RESOURCE_IMAGE_PATH + "gui_unlock.png";

class WardkeepWindowTest : public WardkeepFixture {
 protected:
  GtkWidget* Image() {
    for (GtkWidget* w : QelTest::Descendants(Window())) {
      if (GTK_IS_IMAGE(w)) {
        return w;
      }
    }
    return nullptr;
  }
  GtkWidget* Frame() {
    for (GtkWidget* w : QelTest::Descendants(Window())) {
      if (GTK_IS_FRAME(w)) {
        return w;
      }
    }
    return nullptr;
  }
  // The value label of the status row whose caption reads caption.
  std::string Row(const std::string& caption) {
    for (GtkWidget* w : QelTest::Descendants(Window())) {
      if (!GTK_IS_LABEL(w) || LabelText(w) != caption) {
        continue;
      }
      GList* row = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(w)));
      std::string value = g_list_length(row) == 2 ? LabelText(GTK_WIDGET(row->next->data)) : "?";
      g_list_free(row);
      return value;
    }
    return "?";
  }
  bool Sensitive(GtkWidget* w) { return w && gtk_widget_get_sensitive(w); }

  // What a person can use: lock button and item, unlock button and item.
  void ExpectOffers(bool lock) {
    EXPECT_EQ(lock, Sensitive(Button("LOCK...")));
    EXPECT_EQ(lock, Sensitive(FindMenuItem(Window(), "Lock")));
    EXPECT_EQ(!lock, Sensitive(Button("UNLOCK")));
    EXPECT_EQ(!lock, Sensitive(FindMenuItem(Window(), "Unlock")));
  }
};

TEST_F(WardkeepWindowTest, StartsWithTheStoredLockStateAndTheMachinesNames) {
  struct Case {
    bool locked;
    const char* label;
    const std::string& picture;
  } cases[] = {{true, "Locked.", kLockPicture}, {false, "Unlock.", kUnlockPicture}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteLockSchedule(c.locked);
    WriteStudentInfo("S-1", "Ada Lovelace");
    Open();
    EXPECT_STREQ("Administrative Settings", gtk_window_get_title(GTK_WINDOW(Window())));
    EXPECT_EQ(c.label, Row("Lock Status:"));
    EXPECT_EQ("Ada Lovelace", Row("Client Name:"));
    EXPECT_EQ(g_get_host_name(), Row("System Information:"));
    EXPECT_TRUE(SamePicture(Image(), c.picture));
    ExpectOffers(!c.locked);
    EXPECT_FALSE(Sensitive(FindMenuItem(Window(), "Help Content")));
    // No button cuts its label.
    for (GtkWidget* w : QelTest::Descendants(Window())) {
      if (!GTK_IS_BUTTON(w)) {
        continue;
      }
      GtkAllocation button, label;
      gtk_widget_get_allocation(w, &button);
      gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(w)), &label);
      GtkRequisition wanted;
      gtk_widget_get_child_requisition(gtk_bin_get_child(GTK_BIN(w)), &wanted);
      EXPECT_GE(label.width, wanted.width) << gtk_button_get_label(GTK_BUTTON(w));
      EXPECT_LE(label.x + label.width, button.x + button.width);
    }
    QelTest::DestroyToplevel(Window());
    Release();
    // The daemon holds the state it read at its start; the next case's file needs a new one.
    m_daemon.Stop();
  }
}

// The buttons' labels whole on the screen in the look the tool ships with, in English and in
// German, whose labels are longer ("ENTSPERREN").
TEST_F(WardkeepWindowTest, ButtonLabelsAreDrawnWholeInEnglishAndGerman) {
  QELFrame::BindTextDomain(QEL_BIN_ADMIN_SETTING);
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    QelTest::ScopedLanguage scoped(language, std::string(language) == "de" ? "de_DE.UTF-8" : "C");
    ASSERT_TRUE(scoped.Active());
    WriteLockSchedule(true);
    Open();
    // No focus line inside a button: only its label's colour counts.
    gtk_window_set_focus(GTK_WINDOW(Window()), nullptr);
    ASSERT_TRUE(QelTest::WaitUntilViewable(Window()));
    int buttons = 0;
    for (GtkWidget* w : QelTest::Descendants(Window())) {
      if (!GTK_IS_BUTTON(w) || !GTK_IS_LABEL(gtk_bin_get_child(GTK_BIN(w)))) {
        continue;
      }
      ++buttons;
      GtkWidget* label = gtk_bin_get_child(GTK_BIN(w));
      const int drawn = QelTest::TextWidthOnScreen(label, w);
      EXPECT_GE(drawn, QelTest::LabelInkWidth(label) - 2)
          << LabelText(label) << " drawn " << drawn << " px wide";
    }
    EXPECT_EQ(3, buttons);
    EXPECT_EQ(std::vector<std::string>{}, QelTest::CutTexts(Window()));
    QelTest::DestroyToplevel(Window());
    Release();
    m_daemon.Stop();
  }
}

// The daemon's one state decides over the schedule file: the control tool's lock shows as
// locked, so the display agrees with the student's lock screen.
TEST_F(WardkeepWindowTest, StartsWithTheDaemonsLockState) {
  WriteLockSchedule(false);
  ASSERT_TRUE(m_daemon.Start());
  ASSERT_EQ(0, QelTest::StudentDaemonProcess::Control({"lock", "on"}).status);
  Open();
  EXPECT_EQ("Locked.", Row("Lock Status:"));
  EXPECT_TRUE(SamePicture(Image(), kLockPicture));
  ExpectOffers(false);
}

TEST_F(WardkeepWindowTest, WithoutItsPicturesTheWindowShowsAnEmptyFrame) {
  const std::string aside = m_dir + "/gui_lock.png";
  ASSERT_EQ(0, rename(kLockPicture.c_str(), aside.c_str()));
  WriteLockSchedule(true);
  Open();
  rename(aside.c_str(), kLockPicture.c_str());
  EXPECT_EQ(nullptr, Image());
  ASSERT_NE(nullptr, Frame());
  GtkRequisition size;
  gtk_widget_size_request(Frame(), &size);
  EXPECT_EQ(80, size.width);
  EXPECT_EQ(80, size.height);
  // The notification still turns the rest of the display.
  QelTest::StudentDaemonProcess::Control({"lock", "off"});
  EXPECT_TRUE(QelTest::PumpUntil([&] { return Row("Lock Status:") == "Unlocked."; }));
  ExpectOffers(true);
}

TEST_F(WardkeepWindowTest, NotificationsTurnTheDisplay) {
  Open();
  QelTest::StudentDaemonProcess::Control({"lock", "on"});
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Row("Lock Status:") == "Locked."; }));
  ExpectOffers(false);
  EXPECT_TRUE(SamePicture(Image(), kLockPicture));
  QelTest::StudentDaemonProcess::Control({"lock", "off"});
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Row("Lock Status:") == "Unlocked."; }));
  ExpectOffers(true);
  EXPECT_TRUE(SamePicture(Image(), kUnlockPicture));
}

// What the administrator sees: the open padlock drawn where the picture is, and the closed one
// once the daemon reports the lock.
TEST_F(WardkeepWindowTest, ThePictureOnTheScreenFollowsTheLockState) {
  Open();
  const guint32 background = QelTest::CommonColour(QelTest::ReadOnScreen(Window()));
  QelTest::ScreenArea open = QelTest::ReadOnScreen(Image());
  EXPECT_TRUE(QelTest::LooksDrawn(open, background)) << QelTest::Describe(open, background);
  QelTest::StudentDaemonProcess::Control({"lock", "on"});
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Row("Lock Status:") == "Locked."; }));
  QelTest::ScreenArea closed = QelTest::ReadOnScreen(Image());
  EXPECT_TRUE(QelTest::LooksDrawn(closed, background)) << QelTest::Describe(closed, background);
  EXPECT_EQ(open.rect.width, closed.rect.width);
  EXPECT_NE(open.rgb, closed.rgb) << "the picture must turn on the screen";
}

TEST_F(WardkeepWindowTest, LockSendsTheScheduleAtOnceAndTheDisplayFollowsTheDaemon) {
  Open();
  QelTest::LogWatch log;
  QelTest::DialogAnswerer answerer;
  // Read in the same turn as the click, before a notification can take the GDK lock.
  GtkWidget* lock = Button("LOCK...");
  std::string rightAfter;
  QelTest::RunInMainLoop([&] {
    gtk_button_clicked(GTK_BUTTON(lock));
    rightAfter = Row("Lock Status:");
  });
  EXPECT_TRUE(answerer.Seen().empty()) << "no question before a lock";
  Schedule s = StoredSchedule();
  EXPECT_EQ(0, s.autoLock);
  EXPECT_EQ(1, s.manualLock);
  EXPECT_EQ(0, s.manualLockOption);
  EXPECT_EQ(LOCK_STATUS_LOCKED, s.lockStatus);
  EXPECT_TRUE(log.HasLine("Manual Local Lock Success!", 0));
  // Nothing changed by the click itself; the daemon's notification turns the display.
  EXPECT_EQ("Unlock.", rightAfter);
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Row("Lock Status:") == "Locked."; }));
  ExpectOffers(false);
}

TEST_F(WardkeepWindowTest, UnlockAsksFirstAndCancelSendsNothing) {
  WriteLockSchedule(true);
  Open();
  const std::string before = QelTest::ReadFile(Stored(LOCK_SCHEDULE));
  QelTest::LogWatch log;
  {
    QelTest::DialogAnswerer answerer(GTK_RESPONSE_CANCEL);
    Click("UNLOCK");
    ASSERT_EQ(1u, answerer.Seen().size());
    const QelTest::SeenDialog& q = answerer.Seen()[0];
    EXPECT_EQ("Are You sure you want to Unlock the students form the shell?", q.text);
    EXPECT_EQ(GTK_MESSAGE_INFO, q.type);
    EXPECT_EQ(std::vector<std::string>({"gtk-ok", "gtk-cancel"}), q.buttons);
    EXPECT_EQ(GTK_WINDOW(Window()), q.parent);
  }
  EXPECT_EQ(before, QelTest::ReadFile(Stored(LOCK_SCHEDULE)));
  EXPECT_EQ(std::string::npos, log.Written().find("Manual Local Unl"));

  QelTest::DialogAnswerer answerer(GTK_RESPONSE_OK);
  Choose("Unlock");
  Schedule s = StoredSchedule();
  EXPECT_EQ(0, s.manualLock);
  EXPECT_EQ(LOCK_STATUS_UNLOCKED, s.lockStatus);
  EXPECT_EQ(3, s.manualLockOption) << "the unlock leaves the option as it was";
  EXPECT_TRUE(log.HasLine("Manual Local Unlock Success!", 0));
  EXPECT_TRUE(QelTest::PumpUntil([&] { return Row("Lock Status:") == "Unlocked."; }));
}

// A schedule the daemon cannot store is a failure: logged, and the display stays.
TEST_F(WardkeepWindowTest, AnUnlockTheDaemonDoesNotStoreIsLoggedAsAFailure) {
  WriteLockSchedule(true);
  Open();
  // The daemon's atomic write cannot replace a folder.
  QelTest::RemovePath(Stored(LOCK_SCHEDULE));
  QelTest::MakeDirs(Stored(LOCK_SCHEDULE));
  QelTest::LogWatch log;
  QelTest::DialogAnswerer answerer(GTK_RESPONSE_OK);
  Click("UNLOCK");
  QelTest::PumpPending();
  QelTest::RemovePath(Stored(LOCK_SCHEDULE));
  EXPECT_TRUE(log.HasLine("Manual Local Unloock Failure!", 2));
  EXPECT_FALSE(log.HasLine("Manual Local Unlock Success!", 0));
  EXPECT_EQ("Locked.", Row("Lock Status:"));
}

// The shown top-level windows titled title.
std::vector<GtkWidget*> ShownWindows(const std::string& title) {
  QelTest::PumpPending();
  std::vector<GtkWidget*> shown;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    const gchar* t = gtk_window_get_title(GTK_WINDOW(l->data));
    if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      shown.push_back(GTK_WIDGET(l->data));
    }
  }
  g_list_free(toplevels);
  return shown;
}

// What the shell-settings editor shows typed as a category name.
std::string CategoryName(GtkWidget* editor) {
  GtkWidget* entry = QelTest::FindWidgetByName(editor, "shell-category-name");
  return GTK_IS_ENTRY(entry) ? gtk_entry_get_text(GTK_ENTRY(entry)) : "?";
}

// Opened again while open, the editor comes forward with what was typed in it; closed and opened
// again, it starts afresh from the stored settings.
TEST_F(WardkeepWindowTest, ShellSettingsComeForwardWhileOpenAndStartAfreshOnceClosed) {
  Open();
  Click("Shell Settings");
  std::vector<GtkWidget*> editors = ShownWindows("Shell Settings");
  ASSERT_EQ(1u, editors.size());
  const std::string stored = CategoryName(editors[0]);
  GtkWidget* name = QelTest::FindWidgetByName(editors[0], "shell-category-name");
  ASSERT_TRUE(GTK_IS_ENTRY(name));
  gtk_entry_set_text(GTK_ENTRY(name), "Typed before");
  // The menu, which the editor's grab keeps from a person, reaches the window in a test.
  Choose("Shell Settings");
  editors = ShownWindows("Shell Settings");
  ASSERT_EQ(1u, editors.size());
  EXPECT_EQ("Typed before", CategoryName(editors[0]));

  GtkWidget* close = QelTest::FindWidgetByName(editors[0], "shell-close");
  ASSERT_TRUE(GTK_IS_BUTTON(close));
  gtk_button_clicked(GTK_BUTTON(close));
  EXPECT_TRUE(ShownWindows("Shell Settings").empty());
  Click("Shell Settings");
  editors = ShownWindows("Shell Settings");
  ASSERT_EQ(1u, editors.size());
  EXPECT_EQ(stored, CategoryName(editors[0]));
}

// Each choice opens a search window of its own; a closed one does not take an open one with it.
TEST_F(WardkeepWindowTest, SearchProgramOpensAWindowEachTimeAndClosingOneLeavesTheOthers) {
  Open();
  Choose("Search Program");
  Choose("Search Program");
  std::vector<GtkWidget*> searches = ShownWindows("Search Program");
  ASSERT_EQ(2u, searches.size());
  gtk_dialog_response(GTK_DIALOG(searches[0]), GTK_RESPONSE_CLOSE);
  const std::vector<GtkWidget*> left = ShownWindows("Search Program");
  ASSERT_EQ(1u, left.size());
  Choose("Search Program");
  searches = ShownWindows("Search Program");
  EXPECT_EQ(2u, searches.size());
  EXPECT_NE(searches.end(), std::find(searches.begin(), searches.end(), left[0]));
}

struct SeenAbout {
  bool seen = false;
  std::string name, version;
  bool modal = false, logo = false;
  GtkWindow* parent = nullptr;
};

// Records the About dialog once it is on the screen, and closes it.
gboolean AnswerAbout(gpointer data) {
  SeenAbout* seen = static_cast<SeenAbout*>(data);
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l && !seen->seen; l = l->next) {
    if (!GTK_IS_ABOUT_DIALOG(l->data) || !gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
      continue;
    }
    GtkAboutDialog* d = GTK_ABOUT_DIALOG(l->data);
    seen->seen = true;
    seen->name = gtk_about_dialog_get_program_name(d);
    seen->version = gtk_about_dialog_get_version(d);
    seen->modal = gtk_window_get_modal(GTK_WINDOW(d));
    seen->logo = gtk_about_dialog_get_logo(d) != nullptr;
    seen->parent = gtk_window_get_transient_for(GTK_WINDOW(d));
    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
  }
  g_list_free(toplevels);
  return !seen->seen;
}

TEST_F(WardkeepWindowTest, AboutShowsTheProgramNameIconAndVersionOverTheWindow) {
  Open();
  SeenAbout seen;
  guint source = gdk_threads_add_timeout(50, AnswerAbout, &seen);
  Choose("About");
  if (!seen.seen) {
    g_source_remove(source);
  }
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ("Wardkeep", seen.name);
  EXPECT_EQ("1.0", seen.version);
  EXPECT_TRUE(seen.modal);
  EXPECT_TRUE(seen.logo);
  EXPECT_EQ(GTK_WINDOW(Window()), seen.parent);
}

}  // namespace
}  // namespace WardkeepTest
