// The shell window built from real settings files under the real X server and window manager.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "LibQELDataCommon.h"
#include "LumadeckPageLayout.h"
#include "gui_util.h"
#include "log_watch.h"
#include "lumadeck_shell_env.h"
#include "png_writer.h"
#include "screen_probe.h"
#include "qel_test_util.h"

using namespace LumadeckTest;
using LibQELData::CONFIG_FILE_DIR;
using LibQELData::LUMADECK;
using LibQELData::LUMADECK_TAB_FAVORITE;
using LibQELData::QEL_IMAGE_APP_DEFAULT_ICON;

namespace {

const char* const kSelected = "tabnav-selected-button.GtkButton";

std::vector<App> Apps(const std::string& prefix, int count, const std::string& icon) {
  std::vector<App> apps;
  for (int i = 0; i < count; ++i) {
    apps.push_back({prefix + std::to_string(i), "/opt/" + prefix + std::to_string(i), icon});
  }
  return apps;
}

std::vector<std::string> Labels(const std::vector<Placed>& placed) {
  std::vector<std::string> labels;
  for (const Placed& p : placed) {
    labels.push_back(p.label);
  }
  return labels;
}

std::vector<int> SelectedTabs(LumadeckWindow& shell) {
  std::vector<int> selected;
  for (int i = 0; i < shell.GetControl().ButtonCount(); ++i) {
    if (std::string(kSelected) ==
        gtk_widget_get_name(GTK_WIDGET(shell.GetControl().GetButton(i)))) {
      selected.push_back(i);
    }
  }
  return selected;
}

class ShellWindow : public ShellTest {};

// The page on monitors of several widths, the tab column taking 254 px as in the shipped look:
// the 1024-px design and narrower keep six buttons to a row and no margins.
TEST(PageLayout, FitsTheMonitorsWidth) {
  const struct {
    int monitorWidth, pageWidth, perRow, bottomMargin;
  } cases[] = {{800, 770, 6, 0},     {1024, 770, 6, 0},    {1040, 770, 6, 23},
               {1152, 873, 6, 23},   {1280, 1001, 8, 23},  {1920, 1641, 13, 23}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.monitorWidth);
    const LumadeckPageLayout::Layout layout = LumadeckPageLayout::ForMonitor(c.monitorWidth, 254);
    EXPECT_EQ(c.pageWidth, layout.pageWidth);
    EXPECT_EQ(c.perRow, layout.buttonsPerRow);
    EXPECT_EQ(c.bottomMargin, layout.bottomMargin);
  }
}

TEST_F(ShellWindow, BuildsOneTabAndPagePerCategoryAndFavoritesLast) {
  const std::string red = Icon("red", 0xff0000);
  const std::string green = Icon("green", 0x00ff00);
  std::vector<App> office = Apps("office", 8, green);
  office[2].enable = 0;                          // disabled: leaves no gap
  office[5].icon = m_iconDir + "/missing.png";   // missing: default icon
  WriteLumadeckXml({{"Office", red, office}, {"Games", m_iconDir + "/none.png", {}}});

  LumadeckWindow& shell = MakeShell();

  EXPECT_EQ((std::vector<std::string>{"Office", "Games", "Favorites"}), TabLabels(shell));
  EXPECT_EQ(3, gtk_notebook_get_n_pages(GTK_NOTEBOOK(shell.GetNotebook())));
  EXPECT_EQ(3u, shell.GetPageFixed().size());

  // Seven enabled applications in rows of as many as the screen holds, never fewer than six;
  // row and column 0 empty.
  const size_t perRow = static_cast<size_t>(shell.GetPageLayout().buttonsPerRow);
  EXPECT_GE(perRow, 6u);
  std::vector<Placed> placed = ApplicationButtons(shell, 0);
  ASSERT_EQ(7u, placed.size());
  EXPECT_EQ((std::vector<std::string>{"office0", "office1", "office3", "office4", "office5",
                                      "office6", "office7"}),
            Labels(placed));
  for (size_t i = 0; i < placed.size(); ++i) {
    SCOPED_TRACE(placed[i].label);
    EXPECT_EQ(i % perRow + 1, placed[i].column);
    EXPECT_EQ(i / perRow + 1, placed[i].row);
  }
  EXPECT_TRUE(ApplicationButtons(shell, 1).empty());

  // Icons: the category's own, the default one for missing files, each kind at one size, and
  // one decode per file.
  const int tab = LumadeckImages::kTabIconSize;
  const int app = LumadeckImages::kApplicationIconSize;
  EXPECT_EQ(SignatureOfFileAt(red, tab),
            SignatureOfImage(ImageOf(GTK_WIDGET(shell.GetControl().GetButton(0)))));
  EXPECT_EQ(SignatureOfFileAt(QEL_IMAGE_APP_DEFAULT_ICON, tab),
            SignatureOfImage(ImageOf(GTK_WIDGET(shell.GetControl().GetButton(1)))));
  const std::string favoriteIcon = QelTest::FileExists(LUMADECK_TAB_FAVORITE)
                                       ? LUMADECK_TAB_FAVORITE
                                       : QEL_IMAGE_APP_DEFAULT_ICON;
  EXPECT_EQ(SignatureOfFileAt(favoriteIcon, tab),
            SignatureOfImage(ImageOf(GTK_WIDGET(shell.GetControl().GetButton(2)))));
  EXPECT_EQ(SignatureOfFileAt(green, app), SignatureOfImage(ImageOf(placed[0].button)));
  EXPECT_EQ(SignatureOfFileAt(QEL_IMAGE_APP_DEFAULT_ICON, app),
            SignatureOfImage(ImageOf(placed[4].button)));  // office5
  EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(ImageOf(placed[0].button))),
            gtk_image_get_pixbuf(GTK_IMAGE(ImageOf(placed[6].button))));

  // The names the Blue theme styles; only the current tab is named as selected.
  EXPECT_STREQ("tabnav-window.GtkWindow", gtk_widget_get_name(shell.GetWindow()));
  EXPECT_STREQ("tabnav-up-button.GtkButton",
               gtk_widget_get_name(shell.GetControl().GetUpScrollButton()));
  EXPECT_STREQ("tabnav-down-button.GtkButton",
               gtk_widget_get_name(shell.GetControl().GetDownScrollButton()));
  EXPECT_STREQ("tabnav-normal-button", gtk_widget_get_name(shell.GetControl().GetControl()));
  EXPECT_STREQ("tabnav-app-button", gtk_widget_get_name(gtk_widget_get_parent(placed[0].button)));
  EXPECT_EQ(std::vector<int>{0}, SelectedTabs(shell));
  EXPECT_STREQ("GtkButton", gtk_widget_get_name(GTK_WIDGET(shell.GetControl().GetButton(1))));
}

TEST_F(ShellWindow, CategoriesNamedFavoritesGetTheNextFreeNumber) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {{"Favorites", "Favorites"}, {"Favorites#2", "Favorites#3"}},
      {{"Favorites#2", "Favorites"}, {"Favorites#2", "Favorites#3"}},
      {{"Favorites", "Tools", "Favorites#3", "Favorites"}, {"Favorites#2", "Tools", "Favorites#3", "Favorites#4"}},
      {{"Favorites ", "favorites"}, {"Favorites ", "favorites"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.names));
    std::vector<Category> categories;
    for (const std::string& name : c.names) {
      categories.push_back({name, "", {}});
    }
    WriteLumadeckXml(categories);
    LumadeckWindow& shell = MakeShell();
    std::vector<std::string> expected = c.labels;
    expected.push_back("Favorites");
    EXPECT_EQ(expected, TabLabels(shell));
    DeleteShell();
  }
}

TEST_F(ShellWindow, FavoritesAreShownOnceInTheOrderOfFavoriteXml) {
  const std::string icon = Icon("blue", 0x0000ff);
  WriteLumadeckXml({{"A", "", {{"editor", "/opt/editor", icon}, {"paint", "/opt/paint", icon}}},
                    {"B", "", {{"editor again", "/opt/editor", icon},
                               {"calc", "/opt/calc", icon},
                               {"hidden", "/opt/hidden", icon, 0}}}});
  WriteFavoriteXml({{"Calc*", "/opt/calc", icon},
                    {"Gone*", "/opt/not-offered", icon},
                    {"Hidden*", "/opt/hidden", icon},
                    {"Editor*", "/opt/editor", icon},
                    {"Paint*", "/opt/paint", icon}});

  LumadeckWindow& shell = MakeShell();
  std::vector<Placed> favorites = ApplicationButtons(shell, 2);
  EXPECT_EQ((std::vector<std::string>{"Calc*", "Editor*", "Paint*"}), Labels(favorites));
}

// Both entries of a path listed twice are the file's own entries and keep the file's order,
// whichever order the categories offer the paths in.
TEST_F(ShellWindow, APathListedTwiceInFavoriteXmlKeepsTheFilesOrder) {
  WriteLumadeckXml({{"A", "", {{"editor", "/opt/editor", ""}, {"calc", "/opt/calc", ""}}}});
  WriteFavoriteXml({{"Calc", "/opt/calc", ""},
                    {"Editor (first)", "/opt/editor", ""},
                    {"Editor (second)", "/opt/editor", ""}});
  LumadeckWindow& shell = MakeShell();
  EXPECT_EQ((std::vector<std::string>{"Calc", "Editor (first)", "Editor (second)"}),
            Labels(ApplicationButtons(shell, 1)));
}

TEST_F(ShellWindow, MissingFavoriteXmlLeavesAnEmptyFavoritesPage) {
  WriteLumadeckXml({{"A", "", Apps("a", 2, "")}});
  LumadeckWindow& shell = MakeShell();
  EXPECT_EQ((std::vector<std::string>{"A", "Favorites"}), TabLabels(shell));
  EXPECT_TRUE(ApplicationButtons(shell, 1).empty());
  EXPECT_EQ(2u, ApplicationButtons(shell, 0).size());
}

TEST_F(ShellWindow, WithoutLumadeckXmlOnlyAFavoritesTabRemains) {
  WriteFavoriteXml({{"Editor", "/opt/editor", ""}});
  LumadeckWindow& shell = MakeShell();
  EXPECT_EQ(std::vector<std::string>{"Favorites"}, TabLabels(shell));
  EXPECT_EQ(1, gtk_notebook_get_n_pages(GTK_NOTEBOOK(shell.GetNotebook())));
  EXPECT_TRUE(ApplicationButtons(shell, 0).empty());
  EXPECT_TRUE(SelectedTabs(shell).empty());

  // The next rebuild tries again.
  WriteLumadeckXml({{"A", "", Apps("a", 1, "")}});
  EXPECT_EQ(0, shell.ReInitGtkWidget());
  EXPECT_EQ((std::vector<std::string>{"A", "Favorites"}), TabLabels(shell));

  // A broken file, then the very text shown before it: read as new, not mistaken for the
  // settings that were shown.
  const std::string shown = QelTest::ReadFile(CONFIG_FILE_DIR + LUMADECK);
  QelTest::WriteFile(CONFIG_FILE_DIR + LUMADECK, "<Lumadeck><Category Name=\"A\">");
  EXPECT_NE(0, shell.ReInitGtkWidget());
  EXPECT_EQ(std::vector<std::string>{"Favorites"}, TabLabels(shell));
  QelTest::WriteFile(CONFIG_FILE_DIR + LUMADECK, shown);
  EXPECT_EQ(0, shell.ReInitGtkWidget());
  EXPECT_EQ((std::vector<std::string>{"A", "Favorites"}), TabLabels(shell));
  EXPECT_EQ(1u, ApplicationButtons(shell, 0).size());
}

TEST_F(ShellWindow, RebuildKeepsTheCurrentTab) {
  WriteLumadeckXml({{"A", "", Apps("a", 1, "")}, {"B", "", Apps("b", 1, "")}, {"C", "", {}}});
  LumadeckWindow& shell = MakeShell();
  gtk_button_clicked(shell.GetControl().GetButton(1));
  ASSERT_EQ(1, gtk_notebook_get_current_page(GTK_NOTEBOOK(shell.GetNotebook())));

  WriteLumadeckXml({{"A", "", Apps("a", 1, "")}, {"B2", "", Apps("b", 3, "")}, {"C", "", {}}});
  EXPECT_EQ(0, shell.ReInitGtkWidget());
  EXPECT_EQ((std::vector<std::string>{"A", "B2", "C", "Favorites"}), TabLabels(shell));
  EXPECT_EQ(1, gtk_notebook_get_current_page(GTK_NOTEBOOK(shell.GetNotebook())));
  EXPECT_EQ(std::vector<int>{1}, SelectedTabs(shell));
  ASSERT_EQ(3u, ApplicationButtons(shell, 1).size());
  // The current page shows its buttons after the rebuild.
  for (const Placed& p : ApplicationButtons(shell, 1)) {
    SCOPED_TRACE(p.label);
    EXPECT_TRUE(gtk_widget_get_visible(p.button));
    EXPECT_TRUE(gtk_widget_get_visible(gtk_widget_get_parent(p.button)));
  }
}

TEST_F(ShellWindow, RebuildWithFewerTabsSelectsNone) {
  WriteLumadeckXml({{"A", "", {}}, {"B", "", {}}, {"C", "", {}}});
  LumadeckWindow& shell = MakeShell();
  gtk_button_clicked(shell.GetControl().GetButton(3));

  WriteLumadeckXml({{"A", "", {}}});
  shell.ReInitGtkWidget();
  EXPECT_EQ((std::vector<std::string>{"A", "Favorites"}), TabLabels(shell));
  EXPECT_TRUE(SelectedTabs(shell).empty());
  EXPECT_EQ(0, gtk_notebook_get_current_page(GTK_NOTEBOOK(shell.GetNotebook())));
}

// Every widget and picture a rebuild no longer shows is released by it, and nothing piles up:
// here every tab, page and picture changes each time, and the pages grow and shrink. A changed
// page may keep its frame and buttons; they then show the new applications and start them.
TEST_F(ShellWindow, RebuildReleasesWhatItReplaces) {
  auto settings = [&](int round) {
    const std::string r = std::to_string(round);
    const std::string icon = Icon("shared" + r, 0x123456 + round);
    WriteLumadeckXml({{"A" + r, icon, Apps("a" + r + "-", round % 2 ? 27 : 20, icon)},
                      {"B" + r, "", Apps("b" + r + "-", round % 2 ? 3 : 8, "")}});
    WriteFavoriteXml({{"fav" + r, "/opt/a" + r + "-1", icon}});
  };
  settings(0);
  LumadeckWindow& shell = MakeShell();
  // Widgets in the window of a build of each shape (even and odd rounds).
  std::map<int, size_t> widgetsOfShape{{0, QelTest::Descendants(shell.GetWindow()).size()}};

  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    int alive = 0;
    auto watch = [&alive](GObject* object) {
      ++alive;
      g_object_weak_ref(object, [](gpointer count, GObject*) { --*static_cast<int*>(count); },
                        &alive);
    };
    // Pictures may stay when the new build shows them too (the default icon).
    std::set<GObject*> pictures;
    auto gone = [](gpointer set, GObject* object) {
      static_cast<std::set<GObject*>*>(set)->erase(object);
    };
    // The left column with its tabs is replaced: every tab's name changes.
    GtkWidget* column = gtk_widget_get_parent(shell.GetControl().GetControl());
    watch(G_OBJECT(column));
    for (GtkWidget* w : QelTest::Descendants(column)) {
      watch(G_OBJECT(w));
    }
    for (GtkWidget* w : QelTest::Descendants(shell.GetWindow())) {
      if (GTK_IS_IMAGE(w) && gtk_image_get_storage_type(GTK_IMAGE(w)) == GTK_IMAGE_PIXBUF &&
          pictures.insert(G_OBJECT(gtk_image_get_pixbuf(GTK_IMAGE(w)))).second) {
        g_object_weak_ref(G_OBJECT(gtk_image_get_pixbuf(GTK_IMAGE(w))), gone, &pictures);
      }
    }
    ASSERT_GT(alive, 10);
    ASSERT_GE(pictures.size(), 2u);
    settings(round);
    EXPECT_EQ(0, shell.ReInitGtkWidget());
    EXPECT_EQ(0, alive);
    std::set<GObject*> shown;
    for (GtkWidget* w : QelTest::Descendants(shell.GetWindow())) {
      if (GTK_IS_IMAGE(w) && gtk_image_get_storage_type(GTK_IMAGE(w)) == GTK_IMAGE_PIXBUF) {
        shown.insert(G_OBJECT(gtk_image_get_pixbuf(GTK_IMAGE(w))));
      }
    }
    for (GObject* picture : pictures) {
      EXPECT_EQ(1u, shown.count(picture)) << "a picture of the old build lingers";
      g_object_weak_unref(picture, gone, &pictures);
    }
    const std::string r = std::to_string(round);
    EXPECT_EQ((std::vector<std::string>{"A" + r, "B" + r, "Favorites"}), TabLabels(shell));
    const size_t widgets = QelTest::Descendants(shell.GetWindow()).size();
    if (widgetsOfShape.count(round % 2) != 0) {
      EXPECT_EQ(widgetsOfShape[round % 2], widgets) << "widgets pile up";
    }
    widgetsOfShape[round % 2] = widgets;
    EXPECT_EQ(3, gtk_notebook_get_n_pages(GTK_NOTEBOOK(shell.GetNotebook())));
    const std::vector<Placed> a = ApplicationButtons(shell, 0);
    EXPECT_EQ(Labels(a), [&] {
      std::vector<std::string> names;
      for (const App& app : Apps("a" + r + "-", round % 2 ? 27 : 20, "")) {
        names.push_back(app.name);
      }
      return names;
    }());
    EXPECT_EQ(round % 2 ? 3u : 8u, ApplicationButtons(shell, 1).size());
    ASSERT_GT(a.size(), 2u);
    QelTest::DialogAnswerer answerer;
    gtk_button_clicked(GTK_BUTTON(a[2].button));
    ASSERT_EQ(1u, answerer.Seen().size());
    EXPECT_EQ("Cannot find /opt/a" + r + "-2!", answerer.Seen()[0].text);
  }
}

// A rebuild costs what changed: pages, tabs and pictures whose settings are the same are left
// untouched, the very same widgets showing the same; a change of the favorites touches the
// Favorites page alone, a change of one category that page and the tab column.
TEST_F(ShellWindow, RebuildKeepsWhatDidNotChange) {
  const std::string icon = Icon("kept", 0x336699);
  const std::vector<Category> categories = {{"A", icon, Apps("a", 20, icon)},
                                            {"B", "", Apps("b", 8, "")},
                                            {"C", icon, Apps("c", 3, icon)}};
  WriteLumadeckXml(categories);
  WriteFavoriteXml({{"fav", "/opt/a1", icon}});
  LumadeckWindow& shell = MakeShell();
  // Marks every tab and every page's grid and buttons; those a rebuild keeps still carry the
  // mark (a new widget may sit at a freed one's address, so addresses do not tell). A page's
  // pictures are held while it is compared, so that no new picture takes an old one's address.
  int step = 0;
  auto tabs = [&] {
    std::vector<GtkWidget*> all;
    for (int i = 0; i < shell.GetControl().ButtonCount(); ++i) {
      all.push_back(GTK_WIDGET(shell.GetControl().GetButton(i)));
    }
    return all;
  };
  struct PageState {
    std::vector<GtkWidget*> widgets;
    std::vector<std::string> names;
    std::vector<GdkPixbuf*> pictures;
  };
  auto pageStates = [&] {
    std::vector<PageState> states;
    for (size_t page = 0; page < shell.GetPageFixed().size(); ++page) {
      PageState state;
      for (const Placed& placed : ApplicationButtons(shell, static_cast<int>(page))) {
        if (state.widgets.empty()) {
          state.widgets.push_back(gtk_widget_get_parent(placed.button));
        }
        state.widgets.push_back(placed.button);
        state.names.push_back(placed.label);
        GtkImage* image = GTK_IMAGE(ImageOf(placed.button));
        state.pictures.push_back(gtk_image_get_storage_type(image) == GTK_IMAGE_PIXBUF
                                     ? gtk_image_get_pixbuf(image)
                                     : nullptr);
      }
      states.push_back(state);
    }
    return states;
  };
  std::vector<PageState> before;
  auto release = [&] {
    for (PageState& state : before) {
      for (GdkPixbuf* picture : state.pictures) {
        if (picture) {
          g_object_unref(picture);
        }
      }
    }
    before.clear();
  };
  auto isMarked = [&](GtkWidget* w) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "test-mark")) == step;
  };
  auto kept = [&](const std::vector<GtkWidget*>& widgets) {
    std::vector<bool> marked;
    for (GtkWidget* w : widgets) {
      marked.push_back(isMarked(w));
    }
    return marked;
  };
  auto untouchedPages = [&] {
    std::vector<bool> untouched;
    const std::vector<PageState> now = pageStates();
    for (size_t page = 0; page < now.size(); ++page) {
      bool same = page < before.size() && now[page].widgets == before[page].widgets &&
                  now[page].names == before[page].names &&
                  now[page].pictures == before[page].pictures;
      for (GtkWidget* w : now[page].widgets) {
        same = same && isMarked(w);
      }
      untouched.push_back(same);
    }
    return untouched;
  };
  auto rebuild = [&] {
    ++step;
    release();
    before = pageStates();
    for (PageState& state : before) {
      for (GtkWidget* w : state.widgets) {
        g_object_set_data(G_OBJECT(w), "test-mark", GINT_TO_POINTER(step));
      }
      for (GdkPixbuf* picture : state.pictures) {
        if (picture) {
          g_object_ref(picture);
        }
      }
    }
    for (GtkWidget* w : tabs()) {
      g_object_set_data(G_OBJECT(w), "test-mark", GINT_TO_POINTER(step));
    }
    EXPECT_EQ(0, shell.ReInitGtkWidget());
  };
  const std::vector<bool> all(4, true), none(4, false);

  rebuild();
  EXPECT_EQ(all, untouchedPages()) << "nothing changed";
  EXPECT_EQ(all, kept(tabs()));

  WriteFavoriteXml({{"fav", "/opt/a1", icon}, {"c", "/opt/c2", ""}});
  rebuild();
  EXPECT_EQ((std::vector<bool>{true, true, true, false}), untouchedPages()) << "favorites changed";
  EXPECT_EQ(all, kept(tabs()));
  EXPECT_EQ((std::vector<std::string>{"fav", "c"}), Labels(ApplicationButtons(shell, 3)));

  // One category's applications change: its page alone; the tabs show the same.
  std::vector<Category> changed = categories;
  changed[1].apps.push_back({"b-new", "/opt/b-new", ""});
  WriteLumadeckXml(changed);
  rebuild();
  EXPECT_EQ((std::vector<bool>{true, false, true, true}), untouchedPages()) << "B changed";
  EXPECT_EQ(all, kept(tabs()));
  EXPECT_EQ(9u, ApplicationButtons(shell, 1).size());

  // A category renamed: the tab column anew, every page kept.
  changed[2].name = "C2";
  WriteLumadeckXml(changed);
  rebuild();
  EXPECT_EQ(all, untouchedPages()) << "C renamed";
  EXPECT_EQ(none, kept(tabs()));
  EXPECT_EQ((std::vector<std::string>{"A", "B", "C2", "Favorites"}), TabLabels(shell));

  // A picture file changed in place: whatever shows it is built again.
  WriteIcon(icon, 0x993366);
  rebuild();
  EXPECT_EQ((std::vector<bool>{false, true, false, false}), untouchedPages()) << "picture changed";
  EXPECT_EQ(none, kept(tabs()));
  EXPECT_EQ(SignatureOfFileAt(icon, 48),
            SignatureOfImage(ImageOf(ApplicationButtons(shell, 0)[0].button)));

  // B's page was kept over the last two rebuilds, each of which loaded the settings afresh: its
  // buttons still carry their applications, and a click looks for the program behind one.
  const std::vector<Placed> keptButtons = ApplicationButtons(shell, 1);
  ASSERT_EQ(9u, keptButtons.size());
  QelTest::DialogAnswerer answerer;
  gtk_button_clicked(GTK_BUTTON(keptButtons[1].button));
  ASSERT_EQ(1u, answerer.Seen().size());
  EXPECT_EQ("Cannot find /opt/b1!", answerer.Seen()[0].text);
  release();
}

TEST_F(ShellWindow, WindowManagerSeesAnUndecoratedMaximisedDesktopBelowAll) {
  WriteLumadeckXml({{"A", "", {}}});
  LumadeckWindow& shell = MakeShell();
  shell.LumadeckWindowShow();
  const std::string xid = QelTest::XidOf(shell.GetWindow());
  ASSERT_FALSE(xid.empty());

  std::string state;
  EXPECT_TRUE(QelTest::PumpUntil([&] {
    state = QelTest::Xprop(xid, "_NET_WM_STATE");
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           state.find("_NET_WM_STATE_BELOW") != std::string::npos;
  })) << state;
  EXPECT_NE(std::string::npos, state.find("_NET_WM_STATE_MAXIMIZED_HORZ")) << state;
  EXPECT_NE(std::string::npos, state.find("_NET_WM_STATE_SKIP_TASKBAR")) << state;
  EXPECT_NE(std::string::npos, state.find("_NET_WM_STATE_SKIP_PAGER")) << state;
  EXPECT_NE(std::string::npos, QelTest::Xprop(xid, "WM_CLASS")
                                   .find("\"Lumadeck\", \"B5DBFE5B-B484-4454-9D2B-902ACBBC5B9A\""));
  // Motif hints: flags 0x2 (decorations given), decorations 0x0.
  EXPECT_NE(std::string::npos, QelTest::Xprop(xid, "_MOTIF_WM_HINTS").find("0x2, 0x0, 0x0"))
      << QelTest::Xprop(xid, "_MOTIF_WM_HINTS");
  EXPECT_EQ(1u, QelTest::FindWindowsByWmClass("Lumadeck", "B5DBFE5B-B484-4454-9D2B-902ACBBC5B9A")
                    .size());
}

gboolean CountDeleteEvents(GSignalInvocationHint*, guint, const GValue*, gpointer count) {
  ++*static_cast<int*>(count);
  return TRUE;
}

TEST_F(ShellWindow, AltF4LeavesTheShellRunning) {
  WriteLumadeckXml({{"A", "", {}}});
  LumadeckWindow& shell = MakeShell();
  shell.LumadeckWindowShow();
  const std::string xid = QelTest::XidOf(shell.GetWindow());
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    return QelTest::Xprop(xid, "_NET_WM_STATE").find("MAXIMIZED_VERT") != std::string::npos;
  }));

  int deleteEvents = 0;
  const guint signal = g_signal_lookup("delete-event", GTK_TYPE_WIDGET);
  const gulong hook = g_signal_add_emission_hook(signal, 0, CountDeleteEvents, &deleteEvents,
                                                 nullptr);
  ASSERT_TRUE(QelTest::ActivateToplevel(shell.GetWindow()));
  QelTest::ChildProcess key({"xdotool", "key", "--clearmodifiers", "alt+F4"});
  EXPECT_TRUE(QelTest::PumpUntil([&] { return deleteEvents > 0; }))
      << "the window manager's close request never arrived";
  EXPECT_TRUE(QelTest::PumpUntil([&] { return !key.Running(); }));
  QelTest::PumpPending();
  g_signal_remove_emission_hook(signal, hook);

  ASSERT_NE(nullptr, shell.GetWindow());
  EXPECT_TRUE(gtk_widget_get_mapped(shell.GetWindow()));
  EXPECT_EQ(1u, QelTest::FindWindowsByWmClass("Lumadeck", "B5DBFE5B-B484-4454-9D2B-902ACBBC5B9A")
                    .size());
}

}  // namespace

namespace {

// Another student's planted pictures: the shell still builds, at once, with the default icon in
// their place and a level-2 line for each.
TEST_F(ShellWindow, PlantedPicturesGiveTheDefaultIcon) {
  const std::string fifo = m_iconDir + "/fifo.png";
  QelTest::MakeDirs(m_iconDir);
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  const std::string huge = m_iconDir + "/huge.png";
  ASSERT_TRUE(QelTest::WritePlainPng(huge, 12000, 12000, true));
  const std::vector<std::string> planted = {fifo, "/dev/zero", huge};
  std::vector<App> apps;
  for (size_t i = 0; i < planted.size(); ++i) {
    apps.push_back({"app" + std::to_string(i), "/opt/app" + std::to_string(i), planted[i]});
  }
  WriteLumadeckXml({{"A", "", apps}});
  WriteFavoriteXml(apps);
  WriteThemeXml(fifo);
  QelTest::LogWatch log;

  LumadeckWindow& shell = MakeShell();
  const guint64 fallback =
      SignatureOfFileAt(QEL_IMAGE_APP_DEFAULT_ICON, LumadeckImages::kApplicationIconSize);
  for (int page : {0, 1}) {
    const std::vector<Placed> buttons = ApplicationButtons(shell, page);
    ASSERT_EQ(planted.size(), buttons.size());
    for (const Placed& placed : buttons) {
      SCOPED_TRACE(placed.label);
      EXPECT_EQ(fallback, SignatureOfImage(ImageOf(placed.button)));
    }
  }
  for (const std::string& path : planted) {
    EXPECT_TRUE(log.HasLine("Picture " + path + " not shown", 2)) << path << log.Written();
  }
}

}  // namespace
