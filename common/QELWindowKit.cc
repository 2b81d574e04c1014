#include "QELWindowKit.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

namespace QELFrame {

void UseDesktopTheme() {
  // Debian's theme, not one of ours: its place does not move with QEL_ROOT.
  static const char kAdwaita[] = "/usr/share/themes/Adwaita/gtk-2.0/gtkrc";
  if (g_file_test(kAdwaita, G_FILE_TEST_IS_REGULAR)) {
    gtk_rc_parse(kAdwaita);
  }
}

namespace {

struct MinimumSize {
  int width;
  int height;
};

// Runs after the widget's own size request, each time GTK asks, so the minimum is compared with
// what the widget needs in the style it has then (a theme's padding, a longer translation).
void RaiseToMinimum(GtkWidget* widget, GtkRequisition* requisition, gpointer) {
  auto* minimum = static_cast<MinimumSize*>(g_object_get_data(G_OBJECT(widget), "qel-minimum"));
  if (!minimum) {
    return;
  }
  requisition->width = std::max(requisition->width, minimum->width);
  requisition->height = std::max(requisition->height, minimum->height);
}

}  // namespace

void SetMinimumSize(GtkWidget* widget, int width, int height) {
  // A size request would replace what the widget asks for; the minimum only raises it.
  gtk_widget_set_size_request(widget, -1, -1);
  const bool connected = g_object_get_data(G_OBJECT(widget), "qel-minimum") != nullptr;
  g_object_set_data_full(G_OBJECT(widget), "qel-minimum", new MinimumSize{width, height},
                         [](gpointer p) { delete static_cast<MinimumSize*>(p); });
  if (!connected) {
    g_signal_connect_after(widget, "size-request", G_CALLBACK(RaiseToMinimum), nullptr);
  }
  gtk_widget_queue_resize(widget);
}

namespace {

void EntriesActivateDefault(GtkWidget* widget, gpointer) {
  if (GTK_IS_ENTRY(widget)) {
    const guint activate = g_signal_lookup("activate", GTK_TYPE_ENTRY);
    if (!g_signal_has_handler_pending(widget, activate, 0, TRUE)) {
      gtk_entry_set_activates_default(GTK_ENTRY(widget), TRUE);
    }
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), EntriesActivateDefault, nullptr);
  }
}

}  // namespace

void SetDialogKeys(GtkWindow* window, GtkWidget* okButton, GtkWidget* cancelButton) {
  if (okButton) {
    gtk_widget_set_can_default(okButton, TRUE);
    gtk_window_set_default(window, okButton);
    EntriesActivateDefault(GTK_WIDGET(window), nullptr);
  }
  if (cancelButton) {
    GtkAccelGroup* keys = gtk_accel_group_new();
    gtk_window_add_accel_group(window, keys);
    g_object_unref(keys);  // the window holds it
    gtk_widget_add_accelerator(cancelButton, "clicked", keys, GDK_Escape, GdkModifierType(0),
                               GtkAccelFlags(0));
  }
}

int RunMessageBox(GtkWindow* parent, GtkDialogFlags flags, GtkMessageType type,
                  GtkButtonsType buttons, const std::string& text, GtkWindowPosition position) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, flags, type, buttons, "%s", text.c_str());
  if (position != GTK_WIN_POS_NONE) {
    gtk_window_set_position(GTK_WINDOW(dialog), position);
  }
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response;
}

}  // namespace QELFrame
