// "Shell Settings": the administrator's editor of the shell's categories and applications. It
// starts from Lumadeck.xml as the daemon stored it and saves the whole of it through the daemon,
// which notifies the running shells.
#include <libintl.h>

#include "DialogUtil.h"
#include "GuiText.h"
#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"
#include "ShellSettingImpl.h"

namespace LibQELGUI {

using Impl = CShellSettingForWardkit::Impl;

namespace {

// Only Save keeps the dialog without asking. Any other response, including the one a
// window-manager close becomes, goes through the discard question.
void response_cb(GtkDialog*, gint response, gpointer self) {
  Impl& editor = *static_cast<Impl*>(self);
  if (response == kResponseSave) {
    editor.Save();
  } else if (editor.MayDiscard()) {
    editor.CloseDialog();  // last: the dialog is gone afterwards
  }
}

// Closing from the window manager goes through the response, which may keep the dialog.
gboolean delete_event_cb(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

// Connected in InitDialog, so it runs however the dialog comes to be destroyed.
void destroy_cb(GtkWidget*, gpointer self) { static_cast<Impl*>(self)->OnDialogDestroyed(); }

// Why a save failed, for the administrator.
std::string SaveFailureReason(int transport, int result) {
  namespace P = QELStudentProtocol;
  const char* domain = GuiTextDomain();
  // A non-zero transport code gives the unreachable reason whatever result holds. With transport 0
  // and RESULT_STORE_FAILED, the write reason is shown. An unlisted result such as 9 gives the
  // text with "code 9".
  if (transport != 0 || result == P::RESULT_TRANSPORT_FAILURE) {
    return dgettext(domain, "The student daemon cannot be reached. Check that it is running.");
  }
  switch (result) {
    case P::RESULT_INVALID:
      return dgettext(domain, "The student daemon refused the settings as invalid.");
    case P::RESULT_STORE_FAILED:
      return dgettext(domain, "The student daemon could not write the settings file.");
    case P::RESULT_NOT_AUTHORISED:
      return dgettext(domain,
                      "Only root or an administrator who has logged in may change the shell "
                      "settings.");
    default: {
      gchar* text = g_strdup_printf(dgettext(domain, "The student daemon refused the settings "
                                                     "(code %d)."),
                                    result);
      std::string reason = text;
      g_free(text);
      return reason;
    }
  }
}

}  // namespace

// dynamic_cast gives nullptr when base is null or is not a student API. Save then refuses instead
// of calling the daemon.
Impl::Impl(IPCAPI::IPCAPIBase* base) : api(dynamic_cast<IPCAPI::IPCStudentAPI*>(base)) {}

// Leaves the link before the dialog goes. Removing the weak pointer stops a later destruction of
// the parent from writing into this freed object.
Impl::~Impl() {
  EditorLink::Close(this);
  if (dialog != nullptr) {
    gtk_widget_destroy(dialog);  // runs OnDialogDestroyed
  }
  if (parent != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&parent));
  }
}

// Runs in order: serialise, check the connection, send. Any failure refuses and returns with dirty
// still set, so the edits stay for another try.
void Impl::Save() {
  const char* domain = GuiTextDomain();
  const std::string failed = dgettext(domain, "The shell settings could not be saved.");
  const std::string kept = dgettext(domain, "Your changes are kept in this window.");
  std::string xml;
  if (ShellSettingsToXml(settings, xml) != 0) {
    LogGuiFailure("Shell settings: the edited settings do not fit the settings file");
    Refuse(failed, std::string(dgettext(domain, "A name or path is too long or holds characters "
                                                "that cannot be stored.")) +
                       "\n" + kept);
    return;
  }
  if (api == nullptr) {
    LogGuiFailure("Shell settings: no connection to the student daemon, nothing saved");
    Refuse(failed, std::string(dgettext(domain, "There is no connection to the student daemon.")) +
                       "\n" + kept);
    return;
  }
  // Pre-set so that a call which never sets result reads as a transport failure.
  int result = QELStudentProtocol::RESULT_TRANSPORT_FAILURE;
  const int transport = api->SaveLocalTabNavPolicy(xml, result);
  if (transport != 0 || result != QELStudentProtocol::RESULT_OK) {
    LogGuiFailure("Shell settings: SaveLocalTabNavPolicy failed (" + std::to_string(transport) +
                  ", result " + std::to_string(result) + ")");
    Refuse(failed, SaveFailureReason(transport, result) + "\n" + kept);
    return;
  }
  // Only a confirmed RESULT_OK clears dirty. UpdateStatus then shows the saved line without the
  // unsaved-changes line.
  dirty = false;
  statusText = dgettext(domain, "The shell settings were saved. Running shells show them now.");
  UpdateStatus();
}

// Asks only when there are unsaved changes. Any answer but Yes keeps the dialog.
bool Impl::MayDiscard() {
  if (!dirty) {
    return true;
  }
  return RunMessage(dialog, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                    dgettext(GuiTextDomain(), "Close without saving?"),
                    dgettext(GuiTextDomain(), "The changes made in this window will be lost.")) ==
         GTK_RESPONSE_YES;
}

void Impl::CloseDialog() {
  if (dialog != nullptr) {
    gtk_widget_destroy(dialog);
  }
}

// The group is made once and holds the dialog for its whole life. The parent is added on each show
// unless it is already in the group, and LeaveGroup takes it out on hide or destroy.
void Impl::JoinGroup() {
  if (group == nullptr) {
    group = gtk_window_group_new();
    gtk_window_group_add_window(group, GTK_WINDOW(dialog));
  }
  if (parent != nullptr && gtk_window_get_group(GTK_WINDOW(parent)) != group) {
    gtk_window_group_add_window(group, GTK_WINDOW(parent));
  }
}

void Impl::LeaveGroup() {
  if (group != nullptr && parent != nullptr && gtk_window_get_group(GTK_WINDOW(parent)) == group) {
    gtk_window_group_remove_window(group, GTK_WINDOW(parent));
  }
}

// Sets refreshing for good, so selection signals fired while the lists are torn down do not touch
// the editor. The parent leaves the group before the editor's reference to the group is dropped.
void Impl::OnDialogDestroyed() {
  refreshing = true;  // the lists' selections change as they go; nobody chose that
  EditorLink::Close(this);
  LeaveGroup();
  if (group != nullptr) {
    g_object_unref(group);
    group = nullptr;
  }
}

CShellSettingForWardkit::CShellSettingForWardkit(IPCAPI::IPCAPIBase* api)
    : m_pImpl(new Impl(api)) {
  QEL_TRACE();
}

CShellSettingForWardkit::~CShellSettingForWardkit() {
  QEL_TRACE();
  delete m_pImpl;
}

// A second call with a live dialog does nothing. A failed load leaves settings empty and notes
// this in the status. The first category, if there is one, starts out chosen.
int CShellSettingForWardkit::InitDialog() {
  QEL_TRACE();
  if (m_pImpl->dialog != nullptr) {
    return 0;
  }
  Impl& editor = *m_pImpl;
  if (LoadShellSettings(LibQELData::CONFIG_FILE_DIR + LibQELData::LUMADECK, editor.settings) != 0) {
    LogGuiFailure("Shell settings: " + LibQELData::LUMADECK + " could not be read");
    editor.loadFailed = true;
    editor.statusText = dgettext(GuiTextDomain(),
                                 "The stored shell settings could not be read; the list starts "
                                 "empty.");
  }
  editor.selectedCategory = editor.settings.empty() ? -1 : 0;
  editor.Build();
  g_signal_connect(editor.dialog, "response", G_CALLBACK(response_cb), m_pImpl);
  g_signal_connect(editor.dialog, "delete-event", G_CALLBACK(delete_event_cb), m_pImpl);
  g_signal_connect(editor.dialog, "destroy", G_CALLBACK(destroy_cb), m_pImpl);
  return 0;
}

// Hides without destroying, so ShowDialog can show the same edits again.
void CShellSettingForWardkit::HideDialog() {
  QEL_TRACE();
  if (m_pImpl->dialog == nullptr) {
    return;
  }
  gtk_widget_hide(m_pImpl->dialog);
  m_pImpl->LeaveGroup();
  EditorLink::Close(m_pImpl);
}

// Returns -1 when InitDialog has not built the dialog or the dialog has been destroyed. The parent
// is taken only on the first call that passes a window, and later parents are ignored. The weak
// pointer clears it if the parent is destroyed first.
int CShellSettingForWardkit::ShowDialog(GtkWidget* parent, int x, int y) {
  QEL_TRACE();
  Impl& editor = *m_pImpl;
  if (editor.dialog == nullptr) {
    return -1;
  }
  if (parent != nullptr && GTK_IS_WINDOW(parent) && editor.parent == nullptr) {
    editor.parent = parent;
    g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&editor.parent));
  }
  editor.JoinGroup();  // modal for its parent only (see ShellSettingImpl.h)
  gtk_window_set_modal(GTK_WINDOW(editor.dialog), TRUE);
  PlaceDialog(GTK_WINDOW(editor.dialog), editor.parent, x, y);
  gtk_widget_show(editor.dialog);
  gtk_window_present(GTK_WINDOW(editor.dialog));
  EditorLink::Open(m_pImpl);
  return 0;
}

}  // namespace LibQELGUI
