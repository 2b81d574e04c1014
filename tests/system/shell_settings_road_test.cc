// The administrator's road with the real daemon: a category with two programs is added in the
// shell-settings editor and saved, and the running shell shows it: a new tab, and after a click
// on it with the real pointer, its two buttons drawn on the screen.
#include <gtest/gtest.h>

#include "IPCStudentAPI.h"
#include "LibQELGUI.h"
#include "dialog_test_util.h"
#include "gui_util.h"
#include "lumadeck_shell_env.h"
#include "screen_probe.h"

using namespace LumadeckTest;

namespace {

const guint32 kPageColour = 0x2050c0;

class ShellSettingsRoad : public ShellTest {
 protected:
  void TearDown() override {
    delete m_pEditor;
    if (m_pApi != nullptr) {
      gdk_threads_leave();  // releasing joins the library's thread
      IPCAPI::UninitializeQELLibrary(m_pApi);
      gdk_threads_enter();
    }
    ShellTest::TearDown();
  }

  LibQELGUI::CShellSettingForWardkit* m_pEditor = nullptr;
  IPCAPI::IPCStudentAPI* m_pApi = nullptr;
};

TEST_F(ShellSettingsRoad, ASavedCategoryIsDrawnAsATabWithItsButtons) {
  const std::string background = m_iconDir + "/page.png";
  WriteIcon(background, kPageColour, 32);
  WriteThemeXml(background);
  WriteLumadeckXml({{"Tools", "", {{"Calendar", "/bin/true", Icon("calendar", 0xe0a030)}}}});
  ASSERT_TRUE(StartDaemon());
  LumadeckWindow& shell = MakeShell();
  shell.LumadeckWindowShow();
  ASSERT_TRUE(WaitForClients(1));
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    QelTest::WaitForDrawing();
    return QelTest::ScreenRectOf(shell.GetWindow()).width == gdk_screen_width();
  }));

  // The administrator's editor, on its own as Wardkeep opens it.
  ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &m_pApi));
  m_pEditor = new LibQELGUI::CShellSettingForWardkit(m_pApi);
  ASSERT_EQ(0, m_pEditor->InitDialog());
  ASSERT_EQ(0, m_pEditor->ShowDialog(nullptr, 0, 0));
  QelTest::PumpPending();
  GtkWidget* editor = DialogTest::ToplevelWith("shell-category-list");
  ASSERT_NE(nullptr, editor);
  QelTest::DialogAnswerer answerer;
  DialogTest::SetText(editor, "shell-category-name", "Lab");
  DialogTest::Click(editor, "shell-category-add");
  const std::pair<std::string, guint32> programs[] = {{"Microscope", 0x40c040},
                                                      {"Telescope", 0xc04040}};
  for (const auto& program : programs) {
    DialogTest::SetText(editor, "shell-app-name", program.first);
    DialogTest::SetText(editor, "shell-app-path", "/bin/true");
    DialogTest::SetText(editor, "shell-app-icon", Icon(program.first, program.second));
    DialogTest::Click(editor, "shell-app-add");
  }
  DialogTest::Click(editor, "shell-save");
  ASSERT_TRUE(answerer.Seen().empty()) << answerer.Seen().front().secondaryText;
  DialogTest::Click(editor, "shell-close");  // saved: closes without asking

  // The daemon's notification rebuilds the shell with the new tab last.
  ASSERT_TRUE(QelTest::PumpUntil([&] { return shell.GetControl().ButtonCount() == 3; }));
  const std::vector<std::string> tabs = TabLabels(shell);
  EXPECT_EQ("Tools", tabs[0]);
  EXPECT_EQ("Lab", tabs[1]);
  GtkWidget* tab = GTK_WIDGET(shell.GetControl().GetButton(1));
  const QelTest::ScreenArea tabArea = QelTest::ReadOnScreen(tab);
  EXPECT_GT(QelTest::DistinctColours(tabArea), 1u) << QelTest::Describe(tabArea);

  ASSERT_TRUE(QelTest::ClickOnScreen(tab));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return shell.GetCurButtonNum() == 1; }));
  const std::vector<Placed> buttons = ApplicationButtons(shell, 1);
  ASSERT_EQ(2u, buttons.size());
  const GdkRectangle windowRect = QelTest::ScreenRectOf(shell.GetWindow());
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(buttons[i].label);
    EXPECT_EQ(programs[i].first, buttons[i].label);
    const QelTest::ScreenArea area = QelTest::ReadOnScreen(buttons[i].button);
    EXPECT_TRUE(QelTest::RectInside(area.rect, windowRect)) << QelTest::Describe(area);
    EXPECT_TRUE(QelTest::LooksDrawn(area, kPageColour)) << QelTest::Describe(area, kPageColour);
  }
}

}  // namespace
