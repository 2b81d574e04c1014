// The student's road with the real daemon: in the running shell's session, a favorite added in
// Pinwell and a background chosen in Looksmith reach the shell without a restart. Everything is
// clicked with the real pointer and checked on the screen.
#include <gtest/gtest.h>

#include <functional>

#include "FavoriteEditorWindow.h"
#include "LooksmithWindow.h"
#include "gui_util.h"
#include "lumadeck_shell_env.h"
#include "screen_probe.h"

using namespace LumadeckTest;

namespace {

const guint32 kPageColour = 0x2050c0;
const guint32 kOtherPageColour = 0xc07020;

class StudentLookRoad : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_page = m_iconDir + "/page.png";
    WriteIcon(m_page, kPageColour, 32);
    WriteThemeXml(m_page);
    WriteLumadeckXml({{"Lab", "",
                       {{"Microscope", "/bin/true", Icon("microscope", 0x40c040)},
                        {"Telescope", "/bin/true-telescope", Icon("telescope", 0xc04040)}}}});
    WriteFavoriteXml({});
  }

  LumadeckWindow& StartShell() {
    EXPECT_TRUE(StartDaemon());
    LumadeckWindow& shell = MakeShell();
    shell.LumadeckWindowShow();
    EXPECT_TRUE(WaitForClients(1));
    EXPECT_TRUE(QelTest::PumpUntil([&] {
      QelTest::WaitForDrawing();
      return QelTest::ScreenRectOf(shell.GetWindow()).width == gdk_screen_width();
    }));
    return shell;
  }

  // Clicks with the real pointer at (x, y) inside the widget's allocation, or at its centre.
  static void ClickAt(GtkWidget* widget, int x = -1, int y = -1) {
    ASSERT_TRUE(QelTest::WaitUntilViewable(widget));
    const GdkRectangle rect = QelTest::ScreenRectOf(widget);
    if (x < 0) {
      x = rect.width / 2;
      y = rect.height / 2;
    }
    ASSERT_TRUE(QelTest::ClickScreenPoint(rect.x + x, rect.y + y));
  }

  // Clicks a button that closes its window (OK). The window's "destroy" ends gtk_main, so the
  // main loop runs while the click arrives; a watchdog ends it when nothing closes.
  static void ClickToClose(GtkWidget* button, const std::function<bool()>& closed) {
    ASSERT_TRUE(QelTest::WaitUntilViewable(button));
    const GdkRectangle rect = QelTest::ScreenRectOf(button);
    QelTest::ChildProcess xdotool({"xdotool", "mousemove", "--sync",
                                   std::to_string(rect.x + rect.width / 2),
                                   std::to_string(rect.y + rect.height / 2), "click", "1"});
    const guint watchdog = gdk_threads_add_timeout(10000, [](gpointer) -> gboolean {
      gtk_main_quit();
      return FALSE;
    }, nullptr);
    gtk_main();
    if (closed()) {
      g_source_remove(watchdog);
    }
    xdotool.Wait();
  }

  // Destroys a tool window a failed test left open.
  struct CloseLeftOpen {
    std::function<GtkWidget*()> window;
    ~CloseLeftOpen() {
      if (window()) {
        QelTest::DestroyToplevel(window());
      }
    }
  };

  // Waits until the window manager has mapped a new window and it stays in its place, so that a
  // click at its widgets' places reaches them.
  static void WaitUntilPlaced(GtkWidget* window) {
    ASSERT_TRUE(QelTest::WaitUntilViewable(window));
    GdkRectangle last{0, 0, 0, 0};
    int still = 0;
    ASSERT_TRUE(QelTest::PumpUntil([&] {
      QelTest::WaitForDrawing();
      const GdkRectangle now = QelTest::ScreenRectOf(window);
      still = (now.x == last.x && now.y == last.y && now.width == last.width) ? still + 1 : 0;
      last = now;
      return still >= 3;
    }));
  }

  static guint32 PageColour(LumadeckWindow& shell) {
    const QelTest::ScreenArea area =
        QelTest::ReadOnScreen(shell.GetPageFixed()[shell.GetCurButtonNum()]);
    return QelTest::CommonColour(area);
  }

  std::string m_page;
};

GtkWidget* ArrowButton(GtkWidget* root, GtkArrowType type) {
  for (GtkWidget* w : QelTest::Descendants(root)) {
    if (!GTK_IS_ARROW(w)) {
      continue;
    }
    GtkArrowType t;
    g_object_get(w, "arrow-type", &t, NULL);
    if (t == type) {
      return gtk_widget_get_parent(w);
    }
  }
  return nullptr;
}

TEST_F(StudentLookRoad, AFavoriteAddedInPinwellIsDrawnOnTheShellsFavoritesPage) {
  LumadeckWindow& shell = StartShell();
  const int favoritesTab = shell.GetControl().ButtonCount() - 1;
  ASSERT_TRUE(ApplicationButtons(shell, favoritesTab).empty());

  FavoriteEditorWindow pinwell;
  CloseLeftOpen closer{[&] { return pinwell.GetWindow(); }};
  ASSERT_EQ(0, pinwell.FavoriteEditorWindowInit());
  pinwell.FavoriteEditorWindowShow();
  WaitUntilPlaced(pinwell.GetWindow());
  // The student clicks the second row of the left list, the add arrow, then OK.
  GtkWidget* left = pinwell.GetAllAppTreeView();
  GtkTreePath* row = gtk_tree_path_new_from_indices(1, -1);
  GdkRectangle cell;
  gtk_tree_view_get_background_area(GTK_TREE_VIEW(left), row, nullptr, &cell);
  gtk_tree_path_free(row);
  int x = 0, y = 0;
  gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(left), cell.x + 20,
                                                    cell.y + cell.height / 2, &x, &y);
  ClickAt(left, x, y);
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    return gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(left)),
                                           &model, &iter);
  }));
  ClickAt(ArrowButton(pinwell.GetWindow(), GTK_ARROW_RIGHT));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return pinwell.GetFavoriteList()->size() == 1; }));
  EXPECT_EQ("Telescope", pinwell.GetFavoriteList()->front()->GetName());
  ClickToClose(QelTest::FindButtonByLabel(pinwell.GetWindow(), "OK"),
               [&] { return pinwell.GetWindow() == nullptr; });
  ASSERT_EQ(nullptr, pinwell.GetWindow()) << "OK saved and closed Pinwell";

  // The shell rebuilds on Pinwell's message; the student opens the Favorites tab.
  ASSERT_TRUE(QelTest::PumpUntil(
      [&] { return ApplicationButtons(shell, favoritesTab).size() == 1; }));
  GtkWidget* tab = GTK_WIDGET(shell.GetControl().GetButton(favoritesTab));
  ASSERT_TRUE(QelTest::ClickOnScreen(tab));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return shell.GetCurButtonNum() == favoritesTab; }));
  const std::vector<Placed> buttons = ApplicationButtons(shell, favoritesTab);
  ASSERT_EQ(1u, buttons.size());
  EXPECT_EQ("Telescope", buttons[0].label);
  const QelTest::ScreenArea area = QelTest::ReadOnScreen(buttons[0].button);
  EXPECT_TRUE(QelTest::RectInside(area.rect, QelTest::ScreenRectOf(shell.GetWindow())))
      << QelTest::Describe(area);
  EXPECT_TRUE(QelTest::LooksDrawn(area, kPageColour)) << QelTest::Describe(area, kPageColour);
}

TEST_F(StudentLookRoad, ABackgroundChosenInLooksmithChangesTheShellsPages) {
  const std::string other = m_iconDir + "/other-page.png";
  WriteIcon(other, kOtherPageColour, 32);
  LumadeckWindow& shell = StartShell();
  ASSERT_TRUE(QelTest::PumpUntil([&] { return PageColour(shell) == kPageColour; }));

  LooksmithWindow looksmith;
  CloseLeftOpen closer{[&] { return looksmith.GetWindow(); }};
  ASSERT_EQ(0, looksmith.LooksmithWindowInit());
  looksmith.LooksmithWindowShow();
  WaitUntilPlaced(looksmith.GetWindow());
  // The student clicks into the image field, replaces its text by typing, and presses OK.
  GtkWidget* entry = looksmith.GetImageEntry();
  ClickAt(entry);
  ASSERT_TRUE(QelTest::PumpUntil([&] { return gtk_widget_has_focus(entry); }));
  EXPECT_EQ(0, QelTest::RunCommand({"xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"})
                   .status);
  EXPECT_EQ(0, QelTest::RunCommand({"xdotool", "type", "--delay", "2", other}).status);
  ASSERT_TRUE(QelTest::PumpUntil([&] { return gtk_entry_get_text(GTK_ENTRY(entry)) == other; }));
  QelTest::DialogAnswerer answerer;
  ClickToClose(QelTest::FindButtonByLabel(looksmith.GetWindow(), "OK"),
               [&] { return looksmith.GetWindow() == nullptr; });
  ASSERT_EQ(nullptr, looksmith.GetWindow())
      << "OK saved and closed Looksmith; message: "
      << (answerer.Seen().empty() ? "none" : answerer.Seen()[0].text);

  // The shell rebuilds on Looksmith's message and draws its pages on the new picture.
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    QelTest::WaitForDrawing();
    return PageColour(shell) == kOtherPageColour;
  })) << QelTest::Describe(QelTest::ReadOnScreen(shell.GetPageFixed()[shell.GetCurButtonNum()]));
  GtkWidget* tab = GTK_WIDGET(shell.GetControl().GetButton(shell.GetControl().ButtonCount() - 1));
  ASSERT_TRUE(QelTest::ClickOnScreen(tab));
  ASSERT_TRUE(QelTest::PumpUntil([&] { return PageColour(shell) == kOtherPageColour; }))
      << "the Favorites page too";
}

}  // namespace
