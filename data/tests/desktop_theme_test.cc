// Tool windows look like a current desktop: Debian's Adwaita theme draws their widgets, while the
// Blue theme, parsed after it, still owns the shell's named widgets.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "screen_probe.h"

using namespace LibQELData;

namespace {

TEST(DesktopTheme, ToolWindowsTakeAdwaitaAndTheShellsNamesKeepBlue) {
  QELFrame::UseDesktopTheme();
  QELFrame::ParseThemeResource(QEL_RESOURCE_THEME_PATH + "Blue" + QEL_RESOURCE_FILE);

  GtkWidget* tool = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* box = gtk_vbox_new(FALSE, 6);
  gtk_container_add(GTK_CONTAINER(tool), box);
  GtkWidget* ok = gtk_button_new_with_label("OK");
  gtk_widget_set_size_request(ok, 120, 40);
  gtk_box_pack_start(GTK_BOX(box), ok, FALSE, FALSE, 0);
  // A button named as the shell's selected tab, inside the shell's window name.
  GtkWidget* shell = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(shell, "tabnav-window.GtkWindow");
  GtkWidget* column = gtk_vbox_new(FALSE, 0);
  gtk_widget_set_name(column, "tabnav-normal-button");
  gtk_container_add(GTK_CONTAINER(shell), column);
  GtkWidget* tab = gtk_button_new_with_label("Tools");
  gtk_widget_set_name(tab, "tabnav-selected-button.GtkButton");
  gtk_box_pack_start(GTK_BOX(column), tab, FALSE, FALSE, 0);
  gtk_widget_show_all(tool);
  gtk_widget_show_all(shell);

  // Adwaita draws buttons with its pixmap engine; GTK's bare default is a plain GtkStyle.
  const std::string engine = G_OBJECT_TYPE_NAME(gtk_widget_get_style(ok));
  EXPECT_TRUE(engine == "PixbufStyle" || engine == "AdwaitaStyle") << engine;
  // The selected tab's amber, as the Blue theme sets it.
  const GdkColor amber = gtk_widget_get_style(tab)->bg[GTK_STATE_NORMAL];
  EXPECT_EQ(0xffc940u, ((amber.red >> 8) << 16) | ((amber.green >> 8) << 8) | (amber.blue >> 8));

  // Drawn on the screen: the theme's button face, border and text.
  const QelTest::ScreenArea area = QelTest::ReadOnScreen(ok);
  EXPECT_EQ(120, area.rect.width);
  EXPECT_GT(QelTest::DistinctColours(area), 3u) << QelTest::Describe(area);
  gtk_widget_destroy(tool);
  gtk_widget_destroy(shell);
}

}  // namespace
