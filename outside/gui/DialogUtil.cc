/*
 * Shared helpers that dialogs use to name, place and run windows and to build common widgets.
 * RunMessage and ChooseFile run their own modal loop with gtk_dialog_run and destroy the dialog
 * before returning. Callers therefore get only the response or the chosen file name. A parent that
 * is null or not a GtkWindow is treated as no parent.
 */
#include "DialogUtil.h"

#include <libintl.h>

#include "GuiText.h"
#include "LibQELDataCommon.h"
#include "QELDataTools.h"

namespace LibQELGUI {
namespace {

// A modal box blocks only the windows of its own group: it joins its parent's.
void KeepInGroupOf(GtkWidget* parent, GtkWidget* box) {
  // Without this, a modal box could block unrelated windows of the program, not just its parent's
  // group.
  if (parent != nullptr && GTK_IS_WINDOW(parent)) {
    gtk_window_group_add_window(gtk_window_get_group(GTK_WINDOW(parent)), GTK_WINDOW(box));
  }
}

}  // namespace

void SetDialogIdentity(GtkWindow* dialog, const char* wmName, const std::string& iconFile) {
  gtk_window_set_wmclass(dialog, wmName, "QEL");
  // Any FileExist result other than 1 falls back to the default application icon.
  const std::string& icon = LibQELData::CQELDataTools::FileExist(iconFile) == 1
                                ? iconFile
                                : LibQELData::QEL_IMAGE_APP_DEFAULT_ICON;
  gtk_window_set_icon_from_file(dialog, icon.c_str(), nullptr);
}

// The transient and destroy-with-parent settings apply only to a window parent. Coordinates (0, 0)
// mean "center": on the parent if one is given, otherwise on the screen.
void PlaceDialog(GtkWindow* dialog, GtkWidget* parent, int x, int y) {
  if (parent != nullptr && GTK_IS_WINDOW(parent)) {
    gtk_window_set_transient_for(dialog, GTK_WINDOW(parent));
    gtk_window_set_destroy_with_parent(dialog, TRUE);
  }
  if (x == 0 && y == 0) {
    gtk_window_set_position(dialog, parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT
                                                      : GTK_WIN_POS_CENTER);
  } else {
    gtk_window_move(dialog, x, y);
  }
}

int RunMessage(GtkWidget* parent, GtkMessageType type, GtkButtonsType buttons,
               const std::string& primary, const std::string& secondary) {
  // Passing the text through "%s" shows any '%' in it literally.
  GtkWidget* box = gtk_message_dialog_new(
      parent != nullptr && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      buttons, "%s", primary.c_str());
  KeepInGroupOf(parent, box);
  if (!secondary.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", secondary.c_str());
  }
  // Returns the GtkResponseType of the button pressed, such as GTK_RESPONSE_YES for
  // GTK_BUTTONS_YES_NO. The box is destroyed before the value goes back.
  const int response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return response;
}

GtkWidget* NewNamedButton(const char* label, const char* name) {
  GtkWidget* button = gtk_button_new_with_label(label);
  gtk_widget_set_name(button, name);
  return button;
}

// Fills one table row: a left-aligned caption in column 0 and an entry in column 1 that takes the
// spare width. The entry is returned so the caller can read it later.
GtkWidget* AttachEntryRow(GtkTable* table, guint row, const char* caption, const char* entryName) {
  GtkWidget* label = gtk_label_new(caption);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_table_attach(table, label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 4, 2);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_name(entry, entryName);
  gtk_table_attach(table, entry, 1, 2, row, row + 1,
                   static_cast<GtkAttachOptions>(GTK_EXPAND | GTK_FILL), GTK_FILL, 4, 2);
  return entry;
}

// The size request is the scrolled area's minimum. Scrollbars appear only when the tree outgrows
// it.
GtkWidget* NewScrolledTree(GtkWidget* tree, int width, int height) {
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  gtk_widget_set_size_request(scrolled, width, height);
  gtk_container_add(GTK_CONTAINER(scrolled), tree);
  return scrolled;
}

// An empty path returns null without touching the disk. An unreadable file also returns null,
// because no error is requested. A non-null result is a reference the caller must release.
GdkPixbuf* LoadIconFile(const std::string& path, int size) {
  if (path.empty()) {
    return nullptr;
  }
  return gdk_pixbuf_new_from_file_at_size(path.c_str(), size, size, nullptr);
}

// Returns an empty string on cancel, and also when no file name is available. The name is copied
// before g_free releases it.
std::string ChooseFile(GtkWidget* parent, const char* title, bool images) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      title, parent != nullptr && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr,
      GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN,
      GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  KeepInGroupOf(parent, chooser);
  if (images) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, dgettext(GuiTextDomain(), "Pictures"));
    gtk_file_filter_add_pixbuf_formats(filter);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  std::string chosen;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (file != nullptr) {
      chosen = file;
    }
    g_free(file);
  }
  gtk_widget_destroy(chooser);
  return chosen;
}

}  // namespace LibQELGUI
