#include <gtest/gtest.h>

#include "CalendarDialog.h"
#include "gui_util.h"

namespace {

TEST(CalendarDialog, BuildsATitledDialogHoldingOnlyTheCalendar) {
  CalendarDialog dialog;
  GtkWidget* window = dialog.GetDialog();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(dialog.GetCalendar(), nullptr);

  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Calendar");
  int width = 0, height = 0;
  gtk_widget_get_size_request(window, &width, &height);
  EXPECT_EQ(width, 350);
  EXPECT_EQ(height, 250);

  // No buttons: the action area stays empty.
  GList* actions =
      gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(window))));
  EXPECT_EQ(actions, nullptr);
  g_list_free(actions);

  // content area > box (spacing 5, border 5) > calendar
  GtkWidget* box = gtk_widget_get_parent(dialog.GetCalendar());
  ASSERT_TRUE(GTK_IS_VBOX(box));
  EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(box)), 5);
  EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(box)), 5u);
  EXPECT_EQ(gtk_widget_get_parent(box), gtk_dialog_get_content_area(GTK_DIALOG(window)));

  QelTest::DestroyToplevel(window);
}

TEST(CalendarDialog, RunEndsWhenTheDialogIsDestroyed) {
  CalendarDialog dialog;
  GtkWidget* window = dialog.GetDialog();
  // Closing the dialog is what ends the program: destroy it from inside the loop.
  gdk_threads_add_idle(
      [](gpointer w) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(w));
        return FALSE;
      },
      window);
  EXPECT_EQ(dialog.Run(), 0);
}

}  // namespace
