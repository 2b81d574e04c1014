// The installed look: every image the programs name is there and loads at its size, and the Blue
// theme styles the shell's named widgets legibly while leaving ordinary windows alone.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "LibQELDataCommon.h"

namespace fs = std::filesystem;
using namespace LibQELData;

namespace {

// Image names as the programs write them: quoted file names ending in ".png".
std::set<std::string> PngNamesIn(const fs::path& file) {
  std::set<std::string> names;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The search restarts after each match, so several names on one line are all collected.
    for (size_t end = line.find(".png\""); end != std::string::npos;
         end = line.find(".png\"", end + 1)) {
      // The opening quote is the last one before the match; a match with no quote before it is
      // skipped.
      size_t begin = line.rfind('"', end);
      if (begin == std::string::npos) {
        continue;
      }
      // The length reaches from after the quote through ".png": for the line "a.png" in quotes,
      // begin is 0 and end is 2, giving 5 characters, a.png.
      std::string name = line.substr(begin + 1, end + 4 - begin - 1);
      // Text with a slash is a path, not a name in the image folder, so it is left out.
      if (!name.empty() && name.find('/') == std::string::npos) {
        names.insert(name);
      }
    }
  }
  return names;
}

// Only the default page background lives in the Blue theme's folder; every other name is looked up
// in the shared image folder.
std::string InstalledPath(const std::string& name) {
  if (name == "Lumadeck_Defaut_RightSidesGround.png") {
    return QEL_RESOURCE_THEME_PATH + "Blue" + LUMADECK_DEFAULT_RIGHTSIDES_GROUND;
  }
  return QEL_RESOURCE_IMAGE_PATH + name;
}

TEST(Images, EveryImageNamedInTheProgramsIsInstalledAndLoads) {
  std::set<std::string> names;
  // outside/include: the shared names (LibQELDataCommon.h).
  for (const char* dir : {"common", "outside/include", "Lumadeck", "wardkeep", "pinwell",
                          "looksmith", "tutorseek", "pupilcard", "datewell", "lockveil"}) {
    fs::path root = fs::path(QEL_SOURCE_DIR) / dir;
    // A folder absent from this source tree is skipped instead of failing the scan.
    if (!fs::exists(root)) {
      continue;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const auto ext = entry.path().extension();
      // Test sources name pictures they write themselves, which are never installed.
      if (entry.path().string().find("/tests/") != std::string::npos) {
        continue;
      }
      if (ext == ".cc" || ext == ".h") {
        // merge moves new names into the set; names already present stay in the temporary set and
        // are dropped.
        names.merge(PngNamesIn(entry.path()));
      }
    }
  }
  // A scan that read nothing would pass with no checks; requiring a shared name from
  // outside/include shows the scan reached the sources.
  ASSERT_TRUE(names.count("gui_default_app.png")) << "the scan found the shared names";
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    GError* error = nullptr;
    // The whole file is decoded, so a damaged picture fails here as well as a missing one.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(InstalledPath(name).c_str(), &error);
    EXPECT_NE(pixbuf, nullptr) << (error ? error->message : "");
    if (error) {
      g_error_free(error);
    }
    if (pixbuf) {
      g_object_unref(pixbuf);
    }
  }
}

TEST(Images, EachImageHasTheSizeItIsShownAt) {
  struct Row { const char* name; int width, height; } rows[] = {
      {"gui_default_app.png", 48, 48},          {"lumadeck_tab_favorite.png", 32, 32},
      {"lumadeck_trayicon_lock.png", 24, 24},   {"lumadeck_trayicon_unlock.png", 24, 24},
      {"gui_lock.png", 85, 85},                 {"gui_unlock.png", 85, 85},
      {"wardkit_main.png", 48, 48},             {"favoriteeditor_main.png", 48, 48},
      {"uisetting_main.png", 48, 48},           {"tutorseek_main.png", 48, 48},
      {"studentinfo_main.png", 48, 48},         {"calendar_main.png", 48, 48},
      {"category_tools.png", 32, 32},           {"category_office.png", 32, 32},
      {"category_internet.png", 32, 32},        {"category_science.png", 32, 32},
      {"category_games.png", 32, 32},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int width = 0, height = 0;
    // Only the header is read for the size; null means the file is missing or of no known format.
    ASSERT_NE(gdk_pixbuf_get_file_info(InstalledPath(row.name).c_str(), &width, &height), nullptr);
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(height, row.height);
  }
  // The default page background covers a page of a 1280x1024 screen without tiling.
  int width = 0, height = 0;
  ASSERT_NE(gdk_pixbuf_get_file_info(InstalledPath("Lumadeck_Defaut_RightSidesGround.png").c_str(),
                                     &width, &height), nullptr);
  // These are lower bounds only, so a larger picture also passes.
  EXPECT_GE(width, 1024);
  EXPECT_GE(height, 1024);
}

// WCAG relative luminance and contrast ratio of two GDK colours.
double Luminance(const GdkColor& c) {
  // Each 16-bit channel is scaled to 0..1 and linearised: small values are divided by 12.92, the
  // rest follow the power curve. For example, 65535 gives 1.0.
  auto channel = [](guint16 v) {
    double s = v / 65535.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  // The weights sum to 1, so white gives 1 and black gives 0.
  return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}
double Contrast(const GdkColor& a, const GdkColor& b) {
  double la = Luminance(a), lb = Luminance(b);
  // The ratio runs from 1 for equal luminance to 21 for black on white (1.05 / 0.05).
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
bool SameColour(const GdkColor& a, const GdkColor& b) {
  // Exact 16-bit equality of the three channels; the pixel field is not compared.
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The label sits in a box inside the button, so it is reached by the theme only as a descendant,
// and it is handed back through label so its own colours can be read.
GtkWidget* LabelledButton(const char* text, GtkWidget** label) {
  GtkWidget* button = gtk_button_new();
  GtkWidget* box = gtk_hbox_new(FALSE, 0);
  *label = gtk_label_new(text);
  gtk_box_pack_start(GTK_BOX(box), *label, FALSE, FALSE, 6);
  gtk_container_add(GTK_CONTAINER(button), box);
  return button;
}

// The shell's widget tree, reduced to what the theme's patterns see.
class Theme : public testing::Test {
 protected:
  // This runs once before all tests, so plainBg is taken before the Blue theme is parsed;
  // gtk_rc_parse affects every style created afterwards.
  static void SetUpTestSuite() {
    // What an ordinary button looks like before the theme is read.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* button = gtk_button_new_with_label("OK");
    gtk_container_add(GTK_CONTAINER(window), button);
    // ensure_style resolves the style without showing the window.
    gtk_widget_ensure_style(button);
    plainBg = gtk_widget_get_style(button)->bg[GTK_STATE_NORMAL];
    gtk_widget_destroy(window);

    const std::string gtkrc = QEL_RESOURCE_THEME_PATH + "Blue" + QEL_RESOURCE_FILE;
    ASSERT_TRUE(g_file_test(gtkrc.c_str(), G_FILE_TEST_IS_REGULAR)) << gtkrc;
    gtk_rc_parse(gtkrc.c_str());
  }

  // Builds the names the theme's patterns match: a window named tabnav-window and a column named
  // tabnav-normal-button. The column holds the up and down buttons and the tabs. An application
  // grid named tabnav-app-button sits inside a scrolled fixed area. tool is an unnamed window for
  // comparison.
  void SetUp() override {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, "tabnav-window.GtkWindow");
    GtkWidget* hbox = gtk_hbox_new(FALSE, 3);
    gtk_container_add(GTK_CONTAINER(window), hbox);
    GtkWidget* column = gtk_vbox_new(FALSE, 0);
    gtk_widget_set_name(column, "tabnav-normal-button");
    gtk_box_pack_start(GTK_BOX(hbox), column, FALSE, FALSE, 0);
    up = gtk_button_new();
    gtk_widget_set_name(up, "tabnav-up-button.GtkButton");
    gtk_box_pack_start(GTK_BOX(column), up, FALSE, FALSE, 0);
    GtkWidget* tabs = gtk_vbutton_box_new();
    gtk_box_pack_start(GTK_BOX(column), tabs, TRUE, TRUE, 0);
    // tab keeps GTK's default name, so only its place under the named column can style it.
    tab = LabelledButton("Tools", &tabLabel);
    gtk_container_add(GTK_CONTAINER(tabs), tab);
    renamedTab = LabelledButton("Office", &renamedTabLabel);
    // renamedTab carries the normal tab name itself, so it can be compared with tab, which is
    // styled by place alone.
    gtk_widget_set_name(renamedTab, "tabnav-normal-button.GtkButton");
    gtk_container_add(GTK_CONTAINER(tabs), renamedTab);
    selected = LabelledButton("Favorites", &selectedLabel);
    gtk_widget_set_name(selected, "tabnav-selected-button.GtkButton");
    gtk_container_add(GTK_CONTAINER(tabs), selected);
    down = gtk_button_new();
    gtk_widget_set_name(down, "tabnav-down-button.GtkButton");
    gtk_box_pack_start(GTK_BOX(column), down, FALSE, FALSE, 0);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_box_pack_start(GTK_BOX(hbox), scrolled, TRUE, TRUE, 0);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), fixed);
    GtkWidget* grid = gtk_table_new(6, 5, FALSE);
    gtk_widget_set_name(grid, "tabnav-app-button");
    gtk_fixed_put(GTK_FIXED(fixed), grid, 0, 0);
    app = LabelledButton("Calendar", &appLabel);
    gtk_table_attach(GTK_TABLE(grid), app, 1, 2, 1, 2, GTK_FILL, GTK_FILL, 0, 0);

    tool = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    toolButton = gtk_button_new_with_label("OK");
    gtk_container_add(GTK_CONTAINER(tool), toolButton);
  }
  // Destroying the two toplevels destroys every widget built in SetUp.
  void TearDown() override {
    gtk_widget_destroy(window);
    gtk_widget_destroy(tool);
  }

  // A widget takes its theme style when it is first realised; ask for it directly instead.
  static GtkStyle* Style(GtkWidget* w) {
    // This is called before every read, so the style follows the widget's current name, as the
    // rename in the tab test needs.
    gtk_widget_ensure_style(w);
    return gtk_widget_get_style(w);
  }

  // Shared by all tests and set once in SetUpTestSuite.
  static GdkColor plainBg;
  GtkWidget *window, *up, *down, *tab, *tabLabel, *renamedTab, *renamedTabLabel, *selected,
      *selectedLabel, *app, *appLabel, *tool, *toolButton;
};
GdkColor Theme::plainBg;

TEST_F(Theme, ShellWindowIsBlue) {
  const GdkColor& bg = Style(window)->bg[GTK_STATE_NORMAL];
  // Blue must exceed both other channels.
  EXPECT_GT(bg.blue, bg.red);
  EXPECT_GT(bg.blue, bg.green);
}

TEST_F(Theme, TabsAreStyledAndTheSelectedOneStandsOut) {
  for (GtkWidget* t : {tab, renamedTab}) {
    // Each tab must differ from the unthemed look and match tab, whether it is styled by place or
    // by name.
    EXPECT_FALSE(SameColour(Style(t)->bg[GTK_STATE_NORMAL], plainBg));
    EXPECT_TRUE(SameColour(Style(t)->bg[GTK_STATE_NORMAL], Style(tab)->bg[GTK_STATE_NORMAL]));
  }
  // A ratio above 1.2 is the least difference asked between the selected tab's background and an
  // ordinary tab's.
  EXPECT_GT(Contrast(Style(selected)->bg[GTK_STATE_NORMAL], Style(tab)->bg[GTK_STATE_NORMAL]), 1.2);
  // A tab named back to normal after a click looks like any other tab again.
  gtk_widget_set_name(selected, "tabnav-normal-button.GtkButton");
  // After the rename, the selected tab matches an ordinary tab exactly.
  EXPECT_TRUE(SameColour(Style(selected)->bg[GTK_STATE_NORMAL], Style(tab)->bg[GTK_STATE_NORMAL]));
}

TEST_F(Theme, ScrollButtonsDifferFromTabs) {
  for (GtkWidget* b : {up, down}) {
    // The up and down buttons must not share the tabs' background.
    EXPECT_FALSE(SameColour(Style(b)->bg[GTK_STATE_NORMAL], Style(tab)->bg[GTK_STATE_NORMAL]));
  }
}

TEST_F(Theme, TextIsReadableInEveryStateAStudentSees) {
  struct Pair { const char* what; GtkWidget* button; GtkWidget* label; } pairs[] = {
      {"tab", tab, tabLabel}, {"renamed tab", renamedTab, renamedTabLabel},
      {"selected tab", selected, selectedLabel}, {"application", app, appLabel}};
  for (const auto& p : pairs) {
    // These are the resting, pointed-at and pressed states; 4.5 is the WCAG AA ratio for normal
    // text.
    for (GtkStateType state : {GTK_STATE_NORMAL, GTK_STATE_PRELIGHT, GTK_STATE_ACTIVE}) {
      SCOPED_TRACE(std::string(p.what) + ", state " + std::to_string(state));
      EXPECT_GE(Contrast(Style(p.label)->fg[state], Style(p.button)->bg[state]), 4.5);
    }
    // Pointing at a button changes how it looks.
    EXPECT_FALSE(SameColour(Style(p.button)->bg[GTK_STATE_PRELIGHT],
                            Style(p.button)->bg[GTK_STATE_NORMAL])) << p.what;
  }
}

TEST_F(Theme, OrdinaryWindowsKeepTheirLook) {
  // An unnamed window's button keeps the colour recorded before the theme was read.
  EXPECT_TRUE(SameColour(Style(toolButton)->bg[GTK_STATE_NORMAL], plainBg));
  // The window and its button share one background, so no theme colour reaches the window either.
  EXPECT_TRUE(SameColour(Style(tool)->bg[GTK_STATE_NORMAL], Style(toolButton)->bg[GTK_STATE_NORMAL]));
}

}  // namespace
