// The class window against a real teacher service (qel-teacherd) with real student links from the
// Classroom load generator, read from the screen after the clicks and keys a teacher makes.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ClassList.h"
#include "ClassWindow.h"
#include "classroom.h"
#include "ConsoleProtocol.h"
#include "teacher_fixture.h"
#include "gui_util.h"
#include "screen_probe.h"

namespace {

using TeacherClass::ClassList;
using TeacherTest::Classroom;

// The view's columns, left to right.
enum ViewColumn { V_ID, V_NAME, V_HOST, V_LOCK, V_SINCE, V_ANSWER };

// While it lives: once a dialog with the named entry shows, types text into it and presses Enter
// there, from inside the dialog's own loop (the dialog runs while the click that opened it is
// still being handled).
class EnterInDialog {
 public:
  EnterInDialog(const char* entryName, const char* text) : m_Name(entryName), m_Text(text) {
    m_uSource = gdk_threads_add_timeout(100, TickStatic, this);
  }
  ~EnterInDialog() {
    if (m_uSource != 0) {
      g_source_remove(m_uSource);
    }
  }
  EnterInDialog(const EnterInDialog&) = delete;
  EnterInDialog& operator=(const EnterInDialog&) = delete;

 private:
  static gboolean TickStatic(gpointer data) {
    auto* self = static_cast<EnterInDialog*>(data);
    for (GtkWidget* w : QelTest::ToplevelList()) {
      GtkWidget* entry = QelTest::FindWidgetByName(w, self->m_Name);
      if (entry == nullptr || !gtk_widget_get_visible(w)) {
        continue;
      }
      gtk_entry_set_text(GTK_ENTRY(entry), self->m_Text.c_str());
      gtk_widget_activate(entry);
      self->m_uSource = 0;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }
  std::string m_Name;
  std::string m_Text;
  guint m_uSource = 0;
};

class ClassWindowTest : public TeacherTest::TeacherFixture {
 protected:
  void SetUp() override {
    TeacherFixture::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    ASSERT_TRUE(StartTeacher());
    m_pRoom = std::make_unique<Classroom>(m_strCa + "/ca.pem", m_strTeacher, m_uPort);
  }

  void TearDown() override {
    m_pWindow.reset();
    m_pRoom.reset();
    TeacherFixture::TearDown();
  }

  void OpenWindow() {
    m_pWindow = std::make_unique<TeacherClass::ClassWindow>(
        Teacher::ConsoleSocket(m_strRuntime + "/qel-teacher"));
    m_pWindow->Show();
    ASSERT_TRUE(QelTest::WaitUntilViewable(m_pWindow->window()));
  }

  // Joins the pupils and waits until the window lists all of them.
  void JoinAndWait(const std::vector<Classroom::Pupil>& pupils) {
    m_pRoom->Join(pupils);
    const size_t want = Names().size() + pupils.size();
    ASSERT_TRUE(QelTest::PumpUntil([&] { return Names().size() == want; }, QelTest::Millis(30000)))
        << Names().size() << " rows, " << m_pRoom->Joined() << " joined";
  }

  GtkWidget* View() { return QelTest::FindWidgetByName(m_pWindow->window(), "class-list"); }
  GtkWidget* Named(const char* name) {
    return QelTest::FindWidgetByName(m_pWindow->window(), name);
  }
  std::vector<std::string> Names() { return QelTest::TreeColumnTexts(View(), ClassList::COL_NAME); }
  std::vector<std::string> Column(int column) { return QelTest::TreeColumnTexts(View(), column); }
  std::string Status() { return gtk_label_get_text(GTK_LABEL(Named("status"))); }
  std::string Title() { return gtk_window_get_title(GTK_WINDOW(m_pWindow->window())); }
  int RowOf(const std::string& id) {
    const std::vector<std::string> ids = Column(ClassList::COL_ID);
    auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : int(found - ids.begin());
  }

  // What the screen shows in one cell of the list; a row past the end is where it would be.
  QelTest::ScreenArea Cell(int row, int column) {
    GtkTreeView* view = GTK_TREE_VIEW(View());
    GtkTreePath* first = gtk_tree_path_new_first();
    GdkRectangle cell, background;
    gtk_tree_view_get_cell_area(view, first, gtk_tree_view_get_column(view, column), &cell);
    gtk_tree_view_get_background_area(view, first, gtk_tree_view_get_column(view, column),
                                      &background);
    gtk_tree_path_free(first);
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_tree_view_get_bin_window(view), &x, &y);
    cell.x += x;
    cell.y += y + row * background.height;
    return QelTest::ReadScreen(cell);
  }

  // Selects a row as a teacher does, with a click on its name; true once the window sees it.
  bool ClickRow(int row) {
    const QelTest::ScreenArea name = Cell(row, V_NAME);
    return QelTest::ClickScreenPoint(name.rect.x + name.rect.width / 2,
                                     name.rect.y + name.rect.height / 2) &&
           QelTest::PumpUntil([&] { return gtk_widget_is_sensitive(Named("lock-selected")); });
  }

  static size_t RedPixels(const QelTest::ScreenArea& area) {
    return size_t(std::count_if(area.rgb.begin(), area.rgb.end(), [](guint32 p) {
      return (p >> 16 & 0xff) > 150 && (p >> 8 & 0xff) < 90 && (p & 0xff) < 90;
    }));
  }

  std::unique_ptr<Classroom> m_pRoom;
  std::unique_ptr<TeacherClass::ClassWindow> m_pWindow;
};

std::vector<Classroom::Pupil> MixedNames() {
  return {{"S10", "Zoe Ward", "lab-10"},   {"S11", "Anna Berg", "lab-11"},
          {"S12", "Mia Kranz", "lab-12"},  {"S13", "Ben Ott", "lab-13"},
          {"S14", "Lukas Ries", "lab-14"}, {"S15", "Emma Falk", "lab-15"}};
}

TEST_F(ClassWindowTest, ShowsARowPerStudentSortedByNameAndFollowsDropOuts) {
  OpenWindow();
  JoinAndWait(MixedNames());
  EXPECT_EQ((std::vector<std::string>{"Anna Berg", "Ben Ott", "Emma Falk", "Lukas Ries",
                                      "Mia Kranz", "Zoe Ward"}),
            Names());
  EXPECT_EQ("lab-11", Column(ClassList::COL_HOST)[0]);
  EXPECT_NE(std::string::npos, Title().find("6 students")) << Title();
  EXPECT_STREQ("6 students connected", gtk_label_get_text(GTK_LABEL(Named("count"))));
  // Each student's row is drawn: its ID, name, machine, padlock and time.
  for (int row = 0; row < 6; ++row) {
    for (int column : {V_ID, V_NAME, V_HOST, V_LOCK, V_SINCE}) {
      const QelTest::ScreenArea cell = Cell(row, column);
      EXPECT_GT(QelTest::DistinctColours(cell), 2u)
          << "row " << row << " column " << column << ": " << QelTest::Describe(cell);
    }
  }

  // A machine that goes away: its row goes, the others stay.
  const QelTest::ScreenArea lastBefore = Cell(5, V_NAME);
  m_pRoom->Leave("S12");  // Mia Kranz
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Names().size() == 5; }));
  EXPECT_EQ(
      (std::vector<std::string>{"Anna Berg", "Ben Ott", "Emma Falk", "Lukas Ries", "Zoe Ward"}),
      Names());
  EXPECT_NE(std::string::npos, Title().find("5 students")) << Title();
  EXPECT_STREQ("5 students connected", gtk_label_get_text(GTK_LABEL(Named("count"))));
  // The sixth row's place is empty on the screen now.
  QelTest::WaitForDrawing();
  const QelTest::ScreenArea sixth = Cell(5, V_NAME);
  EXPECT_FALSE(sixth.Empty());
  EXPECT_NE(lastBefore.rgb, sixth.rgb);
  EXPECT_EQ(1u, QelTest::DistinctColours(sixth)) << QelTest::Describe(sixth);
}

TEST_F(ClassWindowTest, LockAllFromTheWindowReachesEveryStudentAndShowsThePadlock) {
  OpenWindow();
  JoinAndWait(Classroom::Pupils(4));
  // Rows 1 and 3: the same background (rows alternate), and not the cursor's row.
  const QelTest::ScreenArea openLock = Cell(1, V_LOCK);
  ASSERT_TRUE(QelTest::ClickOnScreen(Named("lock-all")));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return m_pRoom->LockedCount() == 4; }))
      << m_pRoom->LockedCount() << " locked; " << Status();
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    const auto locked = Column(ClassList::COL_LOCK_TEXT);
    return std::count(locked.begin(), locked.end(), "locked") == 4;
  }));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Status().find("all 4") != std::string::npos; }))
      << Status();
  // The closed padlock is drawn in every row, not the open one it replaced.
  const QelTest::ScreenArea closedLock = Cell(1, V_LOCK);
  EXPECT_NE(openLock.rgb, closedLock.rgb);
  EXPECT_EQ(closedLock.rgb, Cell(3, V_LOCK).rgb);

  // Ctrl+U unlocks everyone, Ctrl+L locks again.
  ASSERT_TRUE(QelTest::PressKeys(m_pWindow->window(), {"ctrl+u"}));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return m_pRoom->LockedCount() == 0; }));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Cell(1, V_LOCK).rgb == openLock.rgb; }));
  ASSERT_TRUE(QelTest::PressKeys(m_pWindow->window(), {"ctrl+l"}));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return m_pRoom->LockedCount() == 4; }));
}

TEST_F(ClassWindowTest, LockSelectedLocksOnlyTheChosenStudent) {
  OpenWindow();
  JoinAndWait(MixedNames());
  const int row = RowOf("S13");  // Ben Ott
  ASSERT_GE(row, 0);
  ASSERT_TRUE(ClickRow(row));
  ASSERT_TRUE(QelTest::ClickOnScreen(Named("lock-selected")));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return m_pRoom->Locked("S13"); }));
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    return !Status().empty() && Status().find("confirmed") != std::string::npos;
  })) << Status();
  EXPECT_EQ(1u, m_pRoom->LockedCount());
}

TEST_F(ClassWindowTest, ShowsWhichStudentsDidNotAnswer) {
  OpenWindow();
  JoinAndWait(Classroom::Pupils(5));
  m_pRoom->SetAnswer("S001", Classroom::Answer::Refuse);
  m_pRoom->SetAnswer("S003", Classroom::Answer::Refuse);
  ASSERT_TRUE(QelTest::ClickOnScreen(Named("lock-all")));
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    return Status().find("2 of 5 did not answer") != std::string::npos;
  })) << Status();
  EXPECT_NE(std::string::npos, Status().find("Pupil 001, Pupil 003")) << Status();
  const std::vector<std::string> answers = Column(ClassList::COL_ANSWER);
  const std::vector<std::string> ids = Column(ClassList::COL_ID);
  for (size_t i = 0; i < ids.size(); ++i) {
    const bool refused = ids[i] == "S001" || ids[i] == "S003";
    EXPECT_EQ(refused ? "did not answer" : "confirmed", answers[i]) << ids[i];
    // On the screen, the students who did not answer stand out in red; the others do not.
    const size_t red = RedPixels(Cell(int(i), V_ANSWER));
    if (refused) {
      EXPECT_GT(red, 10u) << ids[i];
    } else {
      EXPECT_EQ(0u, red) << ids[i];
    }
  }
}

TEST_F(ClassWindowTest, DeleteEndsTheSelectedLinkAfterTheQuestion) {
  OpenWindow();
  JoinAndWait(Classroom::Pupils(3));
  ASSERT_TRUE(ClickRow(1));
  {
    // Cancelled: nothing ends.
    QelTest::DialogAnswerer answerer(GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(QelTest::PressKeys(m_pWindow->window(), {"Delete"}));
    ASSERT_TRUE(QelTest::PumpUntil([&] { return !answerer.Seen().empty(); }));
    EXPECT_NE(std::string::npos, answerer.Seen()[0].text.find("Pupil 001"))
        << answerer.Seen()[0].text;
  }
  QelTest::PumpPending();
  EXPECT_EQ(3u, Names().size());
  {
    QelTest::DialogAnswerer answerer(GTK_RESPONSE_OK);
    ASSERT_TRUE(QelTest::PressKeys(m_pWindow->window(), {"Delete"}));
    ASSERT_TRUE(QelTest::PumpUntil([&] { return !answerer.Seen().empty(); }));
  }
  ASSERT_TRUE(QelTest::PumpUntil([&] { return m_pRoom->Ended("S001"); }));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Names().size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"Pupil 000", "Pupil 002"}), Names());
  EXPECT_TRUE(m_pRoom->IsJoined("S000"));
}

// Settings files as a teacher chooses them: what reaches the students, and what the window says.
TEST_F(ClassWindowTest, SendsCategoriesAndAnExportsScheduleButNeverItsMachineSettings) {
  const std::string categories =
      "<?xml version=\"1.0\"?>\n<Lumadeck><Category Name=\"Art\"/></Lumadeck>\n";
  const std::string schedule = "<?xml version=\"1.0\"?>\n<LockSchedule></LockSchedule>\n";
  const std::string lone = m_strDir + "/lone";
  const std::string exported = m_strDir + "/export";
  ASSERT_EQ(0, g_mkdir(lone.c_str(), 0700));
  ASSERT_EQ(0, g_mkdir(exported.c_str(), 0700));
  QelTest::WriteFile(lone + "/Lumadeck.xml", categories);
  QelTest::WriteFile(exported + "/Lumadeck.xml", categories);
  QelTest::WriteFile(exported + "/LockSchedule.xml", schedule);
  QelTest::WriteFile(
      exported + "/QELSystemSetting.xml",
      "<QELSystemSetting><USBStorageenabled>0</USBStorageenabled></QELSystemSetting>");
  QelTest::WriteFile(m_strDir + "/broken.xml", "<Lumadeck><Category>");
  OpenWindow();
  JoinAndWait(Classroom::Pupils(2));

  struct Case {
    std::string path;
    std::vector<std::string> received;  // what S000 has got after it, in all
    std::string status;                 // a part of the window's report
  } cases[] = {
      {lone + "/Lumadeck.xml", {"SetTabNavPolicy:" + categories}, "Categories: all 2"},
      {exported,
       {"SetTabNavPolicy:" + categories, "SetTabNavPolicy:" + categories,
        "SetSchedulePolicy:" + schedule},
       "machine settings"},
      {exported + "/Lumadeck.xml",
       {"SetTabNavPolicy:" + categories, "SetTabNavPolicy:" + categories,
        "SetSchedulePolicy:" + schedule, "SetTabNavPolicy:" + categories,
        "SetSchedulePolicy:" + schedule},
       "Lock schedule: all 2"},
      {m_strDir + "/broken.xml", {}, "Nothing was sent"},
      {m_strDir + "/missing.xml", {}, "Nothing was sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    m_pWindow->SendSettings(c.path);
    ASSERT_TRUE(QelTest::PumpUntil([&] { return Status().find(c.status) != std::string::npos; }))
        << Status();
    if (!c.received.empty()) {
      EXPECT_EQ(c.received, m_pRoom->Settings("S000"));
    }
  }
  // Nothing of the machine settings ever reached a student.
  for (const std::string& received : m_pRoom->Settings("S001")) {
    EXPECT_EQ(std::string::npos, received.find("USBStorage"));
  }
  EXPECT_EQ(5u, m_pRoom->Settings("S001").size());
}

TEST_F(ClassWindowTest, MessageDialogSendsWithEnterToTheSelectedStudent) {
  OpenWindow();
  JoinAndWait(Classroom::Pupils(3));
  ASSERT_TRUE(ClickRow(2));
  // Inside the dialog's own loop: the teacher types the text and presses Enter.
  EnterInDialog typing("message-text", "  Pens down, please  ");
  ASSERT_TRUE(QelTest::ClickOnScreen(Named("message")));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return !m_pRoom->Messages("S002").empty(); }));
  EXPECT_EQ(std::vector<std::string>{"Pens down, please"}, m_pRoom->Messages("S002"));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Status().find("confirmed") != std::string::npos; }))
      << Status();
  EXPECT_TRUE(m_pRoom->Messages("S000").empty());
  EXPECT_TRUE(m_pRoom->Messages("S001").empty());
}

TEST_F(ClassWindowTest, DenyEndsTheStudentsLinkAndEndTheClassEndsEveryLink) {
  OpenWindow();
  JoinAndWait(Classroom::Pupils(3));
  ASSERT_TRUE(ClickRow(1));
  {
    // The dialog offers the selected student's ID; Enter denies it.
    EnterInDialog typing("student-id", "S001");
    ASSERT_TRUE(QelTest::ClickOnScreen(Named("deny-allow")));
  }
  ASSERT_TRUE(QelTest::PumpUntil([&] { return m_pRoom->Ended("S001"); }));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Names().size() == 2; }));
  EXPECT_NE(std::string::npos, Status().find("S001 is denied")) << Status();

  QelTest::DialogAnswerer answerer(GTK_RESPONSE_OK);
  ASSERT_TRUE(QelTest::ClickOnScreen(Named("end-class")));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return m_pRoom->Ended("S000") && m_pRoom->Ended("S002"); }));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Names().empty(); }));
  EXPECT_EQ("End the class?", answerer.Seen().at(0).text);
  EXPECT_NE(std::string::npos, Status().find("2 links closed")) << Status();
  EXPECT_NE(std::string::npos, Title().find("0 students")) << Title();
}

TEST_F(ClassWindowTest, WaitsForTheServiceAndListsTheClassOnceItRuns) {
  // The service goes away: the window says so and keeps trying.
  OpenWindow();
  JoinAndWait(Classroom::Pupils(2));
  m_pTeacher->Kill(SIGTERM);
  m_pTeacher->Wait();
  m_pTeacher.reset();
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Names().empty(); }));
  EXPECT_NE(std::string::npos, Title().find("no teacher service")) << Title();
  EXPECT_FALSE(gtk_widget_is_sensitive(Named("lock-all")));

  ASSERT_TRUE(StartTeacher());
  m_pRoom = std::make_unique<Classroom>(m_strCa + "/ca.pem", m_strTeacher, m_uPort);
  m_pRoom->Join(Classroom::Pupils(3));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return Names().size() == 3; }, QelTest::Millis(20000)))
      << Status();
  EXPECT_TRUE(gtk_widget_is_sensitive(Named("lock-all")));
}

}  // namespace
