// Clicks: switching tabs, and starting the application behind a button.
#include "LumadeckWindow.h"

#include <libintl.h>
#include <unistd.h>

#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELTrace.h"

using namespace LibQELData;

void LumadeckWindow::TabNaviTabButtonClicked(GtkWidget* widget, gpointer data) {
  QEL_TRACE();
  if (data) {
    static_cast<LumadeckWindow*>(data)->TabNaviTabButtonClickedReal(widget);
  }
}

// The selected look of a tab is only its widget name, which the theme styles.
void LumadeckWindow::TabNaviTabButtonClickedReal(GtkWidget* widget) {
  QEL_TRACE();
  const int* index = static_cast<const int*>(g_object_get_data(G_OBJECT(widget), "user-data"));
  if (!index || !notebook) {
    return;
  }
  const int page = *index;
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
  GtkButton* previous = m_LumadeckControl.GetButton(m_iPreButtonNum);
  if (previous) {
    NameTab(GTK_WIDGET(previous), "tabnav-normal-button.GtkButton");
  }
  m_iCurButtonNum = page;
  m_iPreButtonNum = page;
  GtkButton* current = m_LumadeckControl.GetButton(page);
  if (current) {
    NameTab(GTK_WIDGET(current), "tabnav-selected-button.GtkButton");
  }
}

// The theme styles the tab's label and picture by the tab's name too; GTK looks up only the
// renamed widget's own style again, so its children are told as well (otherwise a clicked tab
// kept the text colour of an unselected one until a rebuild made it anew). Null: GTK's default
// name.
void LumadeckWindow::NameTab(GtkWidget* tab, const char* name) {
  gtk_widget_set_name(tab, name);
  gtk_widget_reset_rc_styles(tab);
}

void LumadeckWindow::TabNaviButtonClicked(GtkWidget*, gpointer data) {
  QEL_TRACE();
  if (!data) {
    return;
  }
  // A rebuild may run while a warning box is open and free the application entry, so only a
  // copy of the path is used from here on.
  const std::string path = static_cast<const CApplicationInfo*>(data)->GetPath();
  if (CQELDataTools::FileExist(path) == 0) {
    QELFrame::RunMessageBox(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                            std::string(gettext("Cannot find ")) + path + "!",
                            GTK_WIN_POS_CENTER);
    CQELLog::WriteLine("Cannot find:" + path, QEL_LOG_TRACE, "", false);
    return;
  }
  if (access(path.c_str(), X_OK) != 0) {
    QELFrame::RunMessageBox(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                            std::string(gettext("Cannot run ")) + path + "!",
                            GTK_WIN_POS_CENTER);
    return;
  }
  if (CQELDataTools::StartupProgramAsynchronism(path) != 0) {
    CQELLog::WriteLine("Cannot start application:" + path, QEL_LOG_FAILURE, "", false);
    return;
  }
  CQELLog::WriteLine("Start Application:" + path, QEL_LOG_TRACE, "", false);
}
