// Export and import of the shell settings, and the student information window, against the real
// daemon.
#include <sys/stat.h>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "StudentInfoWindow.h"
#include "gui_language.h"
#include "log_watch.h"
#include "screen_probe.h"
#include "wardkeep_test_env.h"

namespace WardkeepTest {
namespace {

using namespace LibQELData;

const std::string kFiles[] = {LUMADECK, LOCK_SCHEDULE, QEL_SYSTEM_SETTING};

void WriteShell(const std::string& path, const std::string& category) {
  CLumadeckData data;
  CCategory* c = new CCategory();
  c->SetName(category);
  data.GetPCategoryInfoList()->push_back(c);
  ASSERT_EQ(0, data.Save2File(path));
}

void WriteSystemSetting(const std::string& path, int usb) {
  CQELSystemSettingData data;
  data.SetUSBStorageenabled(usb);
  ASSERT_EQ(0, data.Save2File(path));
}

std::string CategoryOf(const std::string& path) {
  CLumadeckData data;
  if (data.LoadFromFile(path) != 0 || data.GetPCategoryInfoList()->empty()) {
    return "";
  }
  return data.GetPCategoryInfoList()->front()->GetName();
}

int UsbOf(const std::string& path) {
  CQELSystemSettingData data;
  return data.LoadFromFile(path) == 0 ? data.GetUSBStorageenabled() : -1;
}

struct timespec ChangeTime(const std::string& path) {
  struct stat st = {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

class WardkeepTransferTest : public WardkeepFixture {
 protected:
  void SetUp() override {
    WardkeepFixture::SetUp();
    WriteShell(Stored(LUMADECK), "Office");
    WriteSystemSetting(Stored(QEL_SYSTEM_SETTING), 1);
    WriteLockSchedule(true);
    m_folder = m_dir + "/export";
    QelTest::MakeDirs(m_folder);
  }

  // Runs a File menu item with the chooser browsing folder; the message boxes it showed.
  std::vector<QelTest::SeenDialog> Transfer(const std::string& item, const std::string& folder,
                                            FolderChoice how = FolderChoice::Browse) {
    FolderChooserAnswerer chooser(folder, how);
    QelTest::DialogAnswerer answerer;
    Choose(item);
    EXPECT_EQ(std::vector<std::string>{item}, chooser.Titles());
    EXPECT_EQ(std::vector<std::string>{item + "/QEL"}, chooser.WmNames());
    // It opens in the administrator's home folder, not on "Recently Used".
    EXPECT_EQ(std::vector<std::string>{g_get_home_dir()}, chooser.OpenedOn());
    return answerer.Seen();
  }

  // The one message box of a successful transfer: which folder, as information.
  static void ExpectConfirmed(const std::vector<QelTest::SeenDialog>& seen,
                              const std::string& text) {
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(text, seen[0].text);
    EXPECT_EQ(GTK_MESSAGE_INFO, seen[0].type);
  }

  std::string m_folder;
};

TEST_F(WardkeepTransferTest, ExportWritesTheThreeFilesOverOlderOnes) {
  Open();
  QelTest::WriteFile(m_folder + "/" + LUMADECK, "older");
  ExpectConfirmed(Transfer("Export Shell Settings", m_folder),
                  "The shell settings were exported to:\n" + m_folder);
  for (const std::string& name : kFiles) {
    SCOPED_TRACE(name);
    EXPECT_EQ(QelTest::ReadFile(Stored(name)), QelTest::ReadFile(m_folder + "/" + name));
  }
}

// The folder the administrator names, however it is named: typed into Location with Enter, or
// browsed into; never the folder around it.
TEST_F(WardkeepTransferTest, ExportAndImportUseTheFolderTypedOrBrowsed) {
  Open();
  const std::pair<FolderChoice, const char*> choices[] = {{FolderChoice::Type, "typed"},
                                                          {FolderChoice::Browse, "browsed"}};
  for (const auto& [how, name] : choices) {
    SCOPED_TRACE(name);
    const std::string folder = m_folder + "/" + name;
    QelTest::MakeDirs(folder);
    ExpectConfirmed(Transfer("Export Shell Settings", folder, how),
                    "The shell settings were exported to:\n" + folder);
    for (const std::string& file : kFiles) {
      EXPECT_TRUE(QelTest::FileExists(folder + "/" + file)) << file;
      EXPECT_FALSE(QelTest::FileExists(m_folder + "/" + file)) << file;
    }
    WriteShell(folder + "/" + LUMADECK, name);
    ExpectConfirmed(Transfer("Import Shell Settings", folder, how),
                    "The shell settings were imported from:\n" + folder);
    EXPECT_EQ(name, CategoryOf(Stored(LUMADECK)));
  }
}

// One rule for a file this machine has but cannot read: the export stops before anything is
// written, so no folder holds an export that is only partly this machine's.
TEST_F(WardkeepTransferTest, AnUnreadableSourceFileStopsTheExportBeforeAnyWrite) {
  Open();
  QelTest::WriteFile(Stored(LOCK_SCHEDULE), "not a schedule");
  QelTest::LogWatch log;
  auto seen = Transfer("Export Shell Settings", m_folder);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("Cannot Export Shell Settings!", seen[0].text);
  EXPECT_EQ(GTK_MESSAGE_ERROR, seen[0].type);
  for (const std::string& file : kFiles) {
    EXPECT_FALSE(QelTest::FileExists(m_folder + "/" + file));
  }
  EXPECT_TRUE(log.HasLine("cannot read " + Stored(LOCK_SCHEDULE), 2));
}

TEST_F(WardkeepTransferTest, ExportFailuresGiveOneMessage) {
  Open();
  // Two files cannot be written: folders stand where they belong.
  QelTest::MakeDirs(m_folder + "/" + LUMADECK);
  QelTest::MakeDirs(m_folder + "/" + QEL_SYSTEM_SETTING);
  auto seen = Transfer("Export Shell Settings", m_folder);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("Cannot Export Shell Settings!", seen[0].text);
  EXPECT_EQ(GTK_MESSAGE_ERROR, seen[0].type);
  EXPECT_EQ(GTK_WINDOW(Window()), seen[0].parent);
  // The one that could be written was.
  EXPECT_EQ(QelTest::ReadFile(Stored(LOCK_SCHEDULE)),
            QelTest::ReadFile(m_folder + "/" + LOCK_SCHEDULE));
}

TEST_F(WardkeepTransferTest, CancelledChooserDoesNothing) {
  Open();
  EXPECT_TRUE(Transfer("Export Shell Settings", "").empty());
  EXPECT_FALSE(QelTest::FileExists(m_folder + "/" + LUMADECK));
  EXPECT_TRUE(Transfer("Import Shell Settings", "").empty());
}

TEST_F(WardkeepTransferTest, ImportFromAFolderWithoutAllThreeFilesSendsNothing) {
  Open();
  WriteShell(m_folder + "/" + LUMADECK, "Games");
  WriteSystemSetting(m_folder + "/" + QEL_SYSTEM_SETTING, 0);
  auto seen = Transfer("Import Shell Settings", m_folder);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("Cannot Import Shell Settings!", seen[0].text);
  EXPECT_EQ("Office", CategoryOf(Stored(LUMADECK)));
  EXPECT_EQ(1, UsbOf(Stored(QEL_SYSTEM_SETTING)));
}

TEST_F(WardkeepTransferTest, ImportOfAnExportedFolderSendsTheThreeInOrder) {
  Open();
  ASSERT_EQ(1u, Transfer("Export Shell Settings", m_folder).size());
  // The other machine's settings, as exported there.
  WriteShell(m_folder + "/" + LUMADECK, "Games");
  WriteSystemSetting(m_folder + "/" + QEL_SYSTEM_SETTING, 0);
  WriteLockSchedule(false);
  QelTest::LogWatch log;
  ExpectConfirmed(Transfer("Import Shell Settings", m_folder),
                  "The shell settings were imported from:\n" + m_folder);
  EXPECT_EQ("Games", CategoryOf(Stored(LUMADECK)));
  EXPECT_EQ(0, UsbOf(Stored(QEL_SYSTEM_SETTING)));
  EXPECT_EQ(LOCK_STATUS_LOCKED, StoredSchedule().lockStatus);
  // Stored one after another: shell data, lock schedule, system settings.
  EXPECT_TRUE(Before(ChangeTime(Stored(LUMADECK)), ChangeTime(Stored(LOCK_SCHEDULE))));
  EXPECT_TRUE(Before(ChangeTime(Stored(LOCK_SCHEDULE)), ChangeTime(Stored(QEL_SYSTEM_SETTING))));
  // The imported lock reaches the window only through the daemon's notification.
  EXPECT_TRUE(QelTest::PumpUntil([&] {
    return gtk_widget_get_sensitive(Button("UNLOCK")) && !gtk_widget_get_sensitive(Button("LOCK..."));
  }));
}

TEST_F(WardkeepTransferTest, AnImportTheDaemonRefusesShowsTheErrorAndSendsTheRest) {
  Open();
  ASSERT_EQ(1u, Transfer("Export Shell Settings", m_folder).size());
  WriteShell(m_folder + "/" + LUMADECK, "Games");
  WriteSystemSetting(m_folder + "/" + QEL_SYSTEM_SETTING, 0);
  // The daemon cannot store the schedule: a folder stands in its place.
  QelTest::RemovePath(Stored(LOCK_SCHEDULE));
  QelTest::MakeDirs(Stored(LOCK_SCHEDULE));
  QelTest::LogWatch log;
  auto seen = Transfer("Import Shell Settings", m_folder);
  QelTest::RemovePath(Stored(LOCK_SCHEDULE));
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("Cannot Import Shell Settings!", seen[0].text);
  EXPECT_EQ("Games", CategoryOf(Stored(LUMADECK)));
  EXPECT_EQ(0, UsbOf(Stored(QEL_SYSTEM_SETTING)));
  EXPECT_TRUE(log.HasLine("did not store " + LOCK_SCHEDULE, 2));
}

// Student information ----------------------------------------------------------------------------

class StudentInfoTest : public WardkeepFixture {
 protected:
  // Opens the window from the main window's menu and runs action on it once it shows; returns
  // when the window has closed (or the action left it open: then it is cancelled).
  void WithStudentInfo(const std::function<void(GtkWidget* window)>& action) {
    struct Pending {
      const std::function<void(GtkWidget*)>* action;
      bool ran;
    } pending{&action, false};
    guint source = gdk_threads_add_timeout(
        30,
        [](gpointer data) -> gboolean {
          Pending* p = static_cast<Pending*>(data);
          GList* toplevels = gtk_window_list_toplevels();
          GtkWidget* found = nullptr;
          for (GList* l = toplevels; l; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            const gchar* title = gtk_window_get_title(GTK_WINDOW(w));
            if (title && std::string(title) == "Student Information " && gtk_widget_get_mapped(w)) {
              found = w;
            }
          }
          g_list_free(toplevels);
          if (!found) {
            return TRUE;
          }
          p->ran = true;
          (*p->action)(found);
          return FALSE;
        },
        &pending);
    Choose("Student Information");
    if (!pending.ran) {
      g_source_remove(source);
    }
    EXPECT_TRUE(pending.ran);
  }

  static void Type(GtkWidget* window, const std::string& id, const std::string& name) {
    std::vector<GtkWidget*> entries;
    for (GtkWidget* w : QelTest::Descendants(window)) {
      if (GTK_IS_ENTRY(w)) {
        entries.push_back(w);
      }
    }
    ASSERT_EQ(2u, entries.size());
    gtk_entry_set_text(GTK_ENTRY(entries[0]), id.c_str());
    gtk_entry_set_text(GTK_ENTRY(entries[1]), name.c_str());
  }

  static void Press(GtkWidget* window, const char* label) {
    gtk_button_clicked(GTK_BUTTON(QelTest::FindButtonByLabel(window, label)));
  }

  std::string ClientName() {
    for (GtkWidget* w : QelTest::Descendants(Window())) {
      if (!GTK_IS_LABEL(w) || LabelText(w) != "Client Name:") {
        continue;
      }
      GList* row = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(w)));
      std::string value = LabelText(GTK_WIDGET(row->next->data));
      g_list_free(row);
      return value;
    }
    return "?";
  }
};

TEST_F(StudentInfoTest, TrimSpaceRemovesOnlyOuterBlanks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"  S-1  ", "S-1"}, {"   ", ""}, {"", ""}, {"a b", "a b"}, {"\tS-1 ", "\tS-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, Wardkit::StudentInfoWindow::TrimSpace(c.in));
  }
}

TEST_F(StudentInfoTest, UnchangedValuesCloseWithoutASend) {
  Open();
  // The stored file changes behind the window's back: a send would overwrite it.
  WithStudentInfo([&](GtkWidget* window) {
    WriteStudentInfo("S-2", "Grace");
    Type(window, "  S-1", "Ada  ");
    Press(window, "OK");
  });
  CStudentInfoData info;
  ASSERT_EQ(0, info.LoadFromFile(Stored(STUDENT_INFO)));
  EXPECT_EQ("S-2", info.GetStudentID());
  // The main window shows what is stored once the window has closed.
  EXPECT_EQ("Grace", ClientName());
}

TEST_F(StudentInfoTest, ChangedValuesAreSentWithoutBlanksAndTheNameReloaded) {
  Open();
  WithStudentInfo([&](GtkWidget* window) {
    Type(window, "  S-9 ", " Bob Builder  ");
    Press(window, "OK");
  });
  CStudentInfoData info;
  ASSERT_EQ(0, info.LoadFromFile(Stored(STUDENT_INFO)));
  EXPECT_EQ("S-9", info.GetStudentID());
  EXPECT_EQ("Bob Builder", info.GetStudentName());
  EXPECT_EQ("Bob Builder", ClientName());
}

// Keys as a person presses them: Enter in an entry is OK, Escape is Cancel.
TEST_F(StudentInfoTest, EnterIsOKAndEscapeIsCancel) {
  Open();
  WithStudentInfo([&](GtkWidget* window) {
    Type(window, "S-7", "Escaped");
    EXPECT_TRUE(QelTest::PressKeys(window, {"Escape"}));
  });
  CStudentInfoData info;
  ASSERT_EQ(0, info.LoadFromFile(Stored(STUDENT_INFO)));
  EXPECT_EQ("S-1", info.GetStudentID());
  WithStudentInfo([&](GtkWidget* window) {
    Type(window, "S-8", "Entered");
    EXPECT_TRUE(QelTest::PressKeys(window, {"Return"}));
  });
  ASSERT_EQ(0, info.LoadFromFile(Stored(STUDENT_INFO)));
  EXPECT_EQ("S-8", info.GetStudentID());
  EXPECT_EQ("Entered", info.GetStudentName());
}

// The client name shows whole where the window has room, and always whole as its tooltip.
TEST_F(StudentInfoTest, TheClientNameShowsWholeWithItsTooltip) {
  Open();
  WithStudentInfo([&](GtkWidget* window) {
    Type(window, "S-3", "Ada Lovelace");
    Press(window, "OK");
  });
  GtkWidget* value = nullptr;
  for (GtkWidget* w : QelTest::Descendants(Window())) {
    if (!GTK_IS_LABEL(w) || LabelText(w) != "Client Name:") {
      continue;
    }
    GList* row = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(w)));
    value = GTK_WIDGET(row->next->data);
    g_list_free(row);
  }
  ASSERT_NE(nullptr, value);
  ASSERT_TRUE(QelTest::WaitUntilViewable(value));
  EXPECT_EQ("Ada Lovelace", LabelText(value));
  EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(value))));
  gchar* tooltip = gtk_widget_get_tooltip_text(value);
  EXPECT_STREQ("Ada Lovelace", tooltip);
  g_free(tooltip);
}

TEST_F(StudentInfoTest, AnInvalidIdIsReportedBeforeTheNameIsChecked) {
  Open();
  std::string idMessage, nameMessage;
  CQELDataTools::IsInputValid("a<b", idMessage);
  CQELDataTools::IsInputValid(std::string(65, 'n'), nameMessage);
  ASSERT_NE(idMessage, nameMessage);
  std::vector<QelTest::SeenDialog> seen;
  bool stayed = false;
  WithStudentInfo([&](GtkWidget* window) {
    Type(window, "a<b", std::string(65, 'n'));
    {
      QelTest::DialogAnswerer answerer;
      Press(window, "OK");
      seen = answerer.Seen();
    }
    stayed = gtk_widget_get_mapped(window);
    Press(window, "Cancel");
  });
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(idMessage, seen[0].text);
  EXPECT_EQ(GTK_MESSAGE_ERROR, seen[0].type);
  EXPECT_TRUE(stayed);
  CStudentInfoData info;
  ASSERT_EQ(0, info.LoadFromFile(Stored(STUDENT_INFO)));
  EXPECT_EQ("S-1", info.GetStudentID());
}

// The entries line up below each other in English and in German, whose captions differ more in
// length ("Schüler-ID", "Name"), and no caption is cut.
TEST_F(StudentInfoTest, TheEntriesLineUpInEnglishAndGerman) {
  QELFrame::BindTextDomain(QEL_BIN_ADMIN_SETTING);
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    QelTest::ScopedLanguage scoped(language, std::string(language) == "de" ? "de_DE.UTF-8" : "C");
    ASSERT_TRUE(scoped.Active());
    Wardkit::StudentInfoWindow info(nullptr);
    ASSERT_EQ(0, info.Init());
    gtk_widget_show(info.GetWindow());
    ASSERT_TRUE(QelTest::WaitUntilViewable(info.GetNameEntry()));
    GtkAllocation id, name;
    gtk_widget_get_allocation(info.GetIDEntry(), &id);
    gtk_widget_get_allocation(info.GetNameEntry(), &name);
    EXPECT_EQ(id.x, name.x);
    EXPECT_EQ(id.width, name.width);
    EXPECT_LT(id.y + id.height, name.y);
    const std::vector<std::string> cut = QelTest::CutTexts(info.GetWindow());
    EXPECT_TRUE(cut.empty()) << cut.front();
    QelTest::DestroyToplevel(info.GetWindow());
  }
}

// Without a link to the daemon the change cannot be stored: said, logged, and nothing typed is
// lost.
TEST_F(StudentInfoTest, WithoutTheStudentServiceTheWindowSaysSoAndStays) {
  Wardkit::StudentInfoWindow info(nullptr);
  ASSERT_EQ(0, info.Init());
  gtk_widget_show(info.GetWindow());
  Type(info.GetWindow(), "S-5", "Eve");
  QelTest::LogWatch log;
  QelTest::DialogAnswerer answerer;
  GtkWidget* window = info.GetWindow();
  QelTest::RunInMainLoop([window] { Press(window, "OK"); });
  ASSERT_EQ(1u, answerer.Seen().size());
  EXPECT_EQ("The student service cannot be reached.", answerer.Seen()[0].text);
  EXPECT_EQ(GTK_MESSAGE_ERROR, answerer.Seen()[0].type);
  EXPECT_TRUE(log.HasLine("did not store the student information", 2));
  ASSERT_NE(nullptr, info.GetWindow());
  EXPECT_STREQ("S-5", gtk_entry_get_text(GTK_ENTRY(info.GetIDEntry())));
  QelTest::DestroyToplevel(info.GetWindow());
}

}  // namespace
}  // namespace WardkeepTest
