// Datewell's one window: a month calendar in a plain dialog, nothing else.
#pragma once

#include <gtk/gtk.h>

class CalendarDialog {
 public:
  // Builds the dialog (text domain, GTK, widgets).
  CalendarDialog();
  // GTK owns the widgets; destroying the dialog ends the main loop.
  ~CalendarDialog() {}
  CalendarDialog(const CalendarDialog&) = delete;
  CalendarDialog& operator=(const CalendarDialog&) = delete;

  // Shows the dialog, runs the main loop until the dialog is destroyed and returns 0.
  int Run();

  GtkWidget* GetDialog() const { return m_pDialog; }
  GtkWidget* GetCalendar() const { return m_pCalendar; }

 private:
  void Build();

  GtkWidget* m_pDialog;
  GtkWidget* m_pCalendar;
  GtkWidget* m_pVbox;
};
