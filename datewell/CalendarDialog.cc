/*
 * Builds a fixed-size dialog that holds only a GTK calendar in a padded vertical box, and runs the
 * GTK main loop until that dialog is destroyed. The constructor calls Build, so the widgets exist
 * before Run. Build binds the text domain, sets the theme and initializes GTK before it creates
 * the first widget or calls gettext for the title.
 */
#include "CalendarDialog.h"

#include <libintl.h>

#include "LibQELDataCommon.h"
#include "QELFrame.h"

CalendarDialog::CalendarDialog() : m_pDialog(nullptr), m_pCalendar(nullptr), m_pVbox(nullptr) {
  Build();
}

void CalendarDialog::Build() {
  QELFrame::BindTextDomain(LibQELData::QEL_BIN_CALENDAR);
  QELFrame::UseDesktopTheme();
  QELFrame::InitGtk();

  // GTK ends the program rather than return no widget, so none is tested for null.
  m_pDialog = gtk_dialog_new();
  QELFrame::SetToolWindowIdentity(GTK_WINDOW(m_pDialog), "Calendar",
                                  LibQELData::QEL_RESOURCE_IMAGE_PATH + "calendar_main.png");
  gtk_widget_set_size_request(m_pDialog, 350, 250);
  // Destroying the dialog, for example through a window-manager close, quits gtk_main, and that is
  // how Run returns.
  g_signal_connect(m_pDialog, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_window_set_position(GTK_WINDOW(m_pDialog), GTK_WIN_POS_CENTER);
  gtk_window_set_title(GTK_WINDOW(m_pDialog), gettext("Calendar"));

  m_pVbox = gtk_vbox_new(FALSE, 5);
  // Expand and fill are both TRUE, so the box, and the calendar inside it, grows with the dialog's
  // content area.
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(m_pDialog))), m_pVbox, TRUE,
                     TRUE, 0);
  gtk_container_set_border_width(GTK_CONTAINER(m_pVbox), 5);

  m_pCalendar = gtk_calendar_new();
  gtk_box_pack_start(GTK_BOX(m_pVbox), m_pCalendar, TRUE, TRUE, 0);
}

int CalendarDialog::Run() {
  gtk_widget_show_all(m_pDialog);
  gtk_main();
  // No path fails, so the result is always 0.
  return 0;
}
