/*
 * Modal GTK dialogs for the class console: a message prompt, a prompt to deny or allow a student
 * ID, a yes/no confirmation and a chooser for a settings file. Each function builds its dialog,
 * runs it with gtk_dialog_run, copies the answer into the caller's out parameters and destroys the
 * dialog before returning. The two text prompts stay open on invalid input, giving focus back to
 * the entry, until the user enters acceptable text or cancels.
 */
#include "ClassDialogs.h"

#include <cstring>

#include "QELWindowKit.h"
#include "TeacherLinkProtocol.h"
#include "TeacherText.h"

namespace TeacherClass {

namespace {

// Transient for the parent, modal and destroyed along with it, so the dialog stays above the
// console window and cannot outlive it.
GtkWidget* NewDialog(GtkWindow* parent, const char* title) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
  gtk_box_set_spacing(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), 8);
  return dialog;
}

// The label is left-aligned, wraps, and is packed without expanding.
GtkWidget* AddLabel(GtkWidget* dialog, const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label, FALSE, FALSE,
                     0);
  return label;
}

// g_strstrip trims in place, so it works on a copy; text made only of whitespace becomes empty.
std::string Trimmed(const char* text) {
  gchar* copy = g_strstrip(g_strdup(text));
  std::string result = copy;
  g_free(copy);
  return result;
}

}  // namespace

// Returns true only after Send with trimmed text that is non-empty and at most MAX_TEXT_BYTES;
// only then is toSelected set. text is overwritten on every Send, so after a rejected attempt and
// then Cancel it holds the rejected text.
bool AskMessage(GtkWindow* parent, size_t selected, std::string& text, bool& toSelected) {
  GtkWidget* dialog = NewDialog(parent, _("Message to the class"));
  AddLabel(dialog, _("Message, shown on the students' screens:"));
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_name(entry, "message-text");
  gtk_entry_set_max_length(GTK_ENTRY(entry), 500);
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 48);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), entry, FALSE, FALSE,
                     0);
  GtkWidget* all = gtk_radio_button_new_with_label(nullptr, _("To every student"));
  // dngettext picks the singular or plural form from selected within the package's domain. The
  // singular form has no %zu, so the extra argument is simply unused.
  gchar* chosenText = g_strdup_printf(dngettext(Teacher::TEXT_DOMAIN, "To the selected student",
                                                "To the %zu selected students", selected),
                                      selected);
  GtkWidget* chosen =
      gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(all), chosenText);
  g_free(chosenText);
  gtk_widget_set_name(chosen, "message-to-selected");
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), all, FALSE, FALSE,
                     0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), chosen, FALSE, FALSE,
                     0);
  // With nothing selected, the "selected" choice is disabled and "every student" starts active;
  // otherwise the selected students are the default target.
  gtk_widget_set_sensitive(chosen, selected > 0);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(selected > 0 ? chosen : all), TRUE);
  GtkWidget* cancel =
      gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL);
  GtkWidget* send = gtk_dialog_add_button(GTK_DIALOG(dialog), _("_Send"), GTK_RESPONSE_OK);
  QELFrame::SetDialogKeys(GTK_WINDOW(dialog), send, cancel);
  gtk_widget_show_all(dialog);
  bool sent = false;
  // gtk_dialog_run returns once per response, so an invalid Send goes around the loop and the
  // dialog stays open.
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    text = Trimmed(gtk_entry_get_text(GTK_ENTRY(entry)));
    if (!text.empty() && text.size() <= TeacherLink::MAX_TEXT_BYTES) {
      toSelected = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(chosen));
      sent = true;
      break;
    }
    gtk_widget_grab_focus(entry);  // nothing to send yet
  }
  gtk_widget_destroy(dialog);
  return sent;
}

// id pre-fills the entry and is replaced by the trimmed text on each attempt. The result is Deny
// for the Deny button, Allow for the Allow button, and Cancel for anything else, including closing
// the window. Only text that passes IsValidField is accepted.
IdChoice AskDenyOrAllow(GtkWindow* parent, std::string& id) {
  GtkWidget* dialog = NewDialog(parent, _("Deny or allow a student ID"));
  AddLabel(dialog, _("A denied student ID cannot connect to your class; a student connected "
                     "with it loses the link. Allow lifts the denial."));
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_name(entry, "student-id");
  gtk_entry_set_max_length(GTK_ENTRY(entry), 64);
  gtk_entry_set_text(GTK_ENTRY(entry), id.c_str());
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), entry, FALSE, FALSE,
                     0);
  GtkWidget* cancel =
      gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), _("_Allow"), GTK_RESPONSE_ACCEPT);
  GtkWidget* deny = gtk_dialog_add_button(GTK_DIALOG(dialog), _("_Deny"), GTK_RESPONSE_OK);
  // Deny, not Allow, is bound as the default key button.
  QELFrame::SetDialogKeys(GTK_WINDOW(dialog), deny, cancel);
  gtk_widget_show_all(dialog);
  IdChoice choice = IdChoice::Cancel;
  for (;;) {
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response != GTK_RESPONSE_OK && response != GTK_RESPONSE_ACCEPT) {
      break;
    }
    id = Trimmed(gtk_entry_get_text(GTK_ENTRY(entry)));
    if (TeacherLink::IsValidField(id.c_str())) {
      choice = response == GTK_RESPONSE_OK ? IdChoice::Deny : IdChoice::Allow;
      break;
    }
    gtk_widget_grab_focus(entry);
  }
  gtk_widget_destroy(dialog);
  return choice;
}

// Passing the question and the detail through "%s" keeps them from being read as format strings.
// The secondary text appears only when detail is non-empty, and the result is true only when the
// action button is pressed.
bool Confirm(GtkWindow* parent, const std::string& question, const std::string& detail,
             const char* action) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", question.c_str());
  if (!detail.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  }
  GtkWidget* cancel =
      gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL);
  GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), action, GTK_RESPONSE_OK);
  QELFrame::SetDialogKeys(GTK_WINDOW(dialog), ok, cancel);
  const bool yes = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  gtk_widget_destroy(dialog);
  return yes;
}

// Returns the chosen local path, or an empty string on cancel or when no filename is available.
// Browsing starts in the home folder, and only local files are offered, so the result is a usable
// file path.
std::string ChooseSettings(GtkWindow* parent) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      _("Send categories: choose a Lumadeck.xml"), parent, GTK_FILE_CHOOSER_ACTION_OPEN,
      GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, _("_Send"), GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_OK);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
  GtkWidget* hint = gtk_label_new(
      _("A Lumadeck.xml on its own sends the shell's categories. The Lumadeck.xml of a folder "
        "that Wardkeep exported sends its categories and its lock schedule; the export's machine "
        "settings are not sent."));
  gtk_label_set_line_wrap(GTK_LABEL(hint), TRUE);
  // The fixed width of 520 makes the hint wrap inside the chooser instead of widening it.
  gtk_widget_set_size_request(hint, 520, -1);
  gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(chooser), hint);
  GtkFileFilter* xml = gtk_file_filter_new();
  gtk_file_filter_set_name(xml, _("Settings files (*.xml)"));
  gtk_file_filter_add_pattern(xml, "*.xml");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), xml);
  std::string path;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_OK) {
    // gtk_file_chooser_get_filename can return null; g_free accepts null, so the free below is
    // unconditional.
    gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (chosen != nullptr) {
      path = chosen;
    }
    g_free(chosen);
  }
  gtk_widget_destroy(chooser);
  return path;
}

}  // namespace TeacherClass
