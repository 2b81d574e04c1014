// What a student does in Pinwell and Looksmith, run under the student's own uid by
// student_storage_test: the real windows, the clicks a person makes, and their save paths.
//
//   student_saves favorite NAME   adds the shell's application NAME to the favorites, presses OK
//   student_saves theme FONT      picks the default application icon as the background and types
//                                 FONT as the font name in Looksmith, presses OK
//
// Exit status 0 when the window closed after its save; 1 when it stayed (the save failed: the
// window's message is printed); 2 for a wrong call.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "FavoriteEditorWindow.h"
#include "LibQELDataCommon.h"
#include "LooksmithWindow.h"

namespace {

std::string g_shownMessage;  // what a message box said

// Answers every message box, as a student reading it would, and remembers its text.
gboolean AnswerMessageBoxes(gpointer) {
  GList* toplevels = gtk_window_list_toplevels();
  g_list_foreach(toplevels, [](gpointer w, gpointer) { g_object_ref(w); }, nullptr);
  for (GList* l = toplevels; l; l = l->next) {
    if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      continue;
    }
    gchar* text = nullptr;
    g_object_get(l->data, "text", &text, NULL);
    g_shownMessage = text ? text : "";
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
  }
  g_list_free_full(toplevels, g_object_unref);
  return TRUE;
}

GtkWidget* FindButton(GtkWidget* root, const char* label, GtkArrowType arrow) {
  if (GTK_IS_BUTTON(root)) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(root));
    const char* text = gtk_button_get_label(GTK_BUTTON(root));
    if (label && text && std::strcmp(text, label) == 0) {
      return root;
    }
    if (!label && child && GTK_IS_ARROW(child)) {
      GtkArrowType type;
      g_object_get(child, "arrow-type", &type, NULL);
      if (type == arrow) {
        return root;
      }
    }
  }
  if (!GTK_IS_CONTAINER(root)) {
    return nullptr;
  }
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) {
    found = FindButton(GTK_WIDGET(l->data), label, arrow);
  }
  g_list_free(children);
  return found;
}

bool SelectRowNamed(GtkWidget* view, const std::string& name) {
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    gchar* row = nullptr;
    gtk_tree_model_get(model, &iter, 1, &row, -1);
    const bool match = row && name == row;
    g_free(row);
    if (match) {
      gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &iter);
      return true;
    }
  }
  return false;
}

struct Run {
  GtkWidget* window;
  std::string what, value;
  FavoriteEditorWindow* favorites;
  LooksmithWindow* look;
  bool done;
};

gboolean ClickStatic(gpointer data) {
  Run* run = static_cast<Run*>(data);
  if (run->favorites) {
    if (!SelectRowNamed(run->favorites->GetAllAppTreeView(), run->value)) {
      g_shownMessage = "no application named " + run->value;
      gtk_widget_destroy(run->window);
      return FALSE;
    }
    gtk_button_clicked(GTK_BUTTON(FindButton(run->window, nullptr, GTK_ARROW_RIGHT)));
  } else {
    gtk_entry_set_text(GTK_ENTRY(run->look->GetImageEntry()),
                       LibQELData::QEL_IMAGE_APP_DEFAULT_ICON.c_str());
    gtk_entry_set_text(GTK_ENTRY(run->look->GetFontNameEntry()), run->value.c_str());
  }
  gtk_button_clicked(GTK_BUTTON(FindButton(run->window, "OK", GTK_ARROW_NONE)));
  // Still here: the save failed and the window stayed; close it as the student gives up.
  run->done = !(run->favorites ? run->favorites->GetWindow() : run->look->GetWindow());
  if (!run->done) {
    gtk_widget_destroy(run->window);
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  gtk_init(nullptr, nullptr);
  Run run{nullptr, argv[1], argv[2], nullptr, nullptr, false};
  if (run.what == "favorite") {
    run.favorites = new FavoriteEditorWindow();
    run.favorites->FavoriteEditorWindowInit();
    run.favorites->FavoriteEditorWindowShow();
    run.window = run.favorites->GetWindow();
  } else if (run.what == "theme") {
    run.look = new LooksmithWindow();
    run.look->LooksmithWindowInit();
    run.look->LooksmithWindowShow();
    run.window = run.look->GetWindow();
  } else {
    return 2;
  }
  g_timeout_add(50, AnswerMessageBoxes, nullptr);
  g_idle_add(ClickStatic, &run);
  gtk_main();
  delete run.favorites;
  delete run.look;
  if (!run.done) {
    std::printf("%s\n", g_shownMessage.c_str());
  }
  return run.done ? 0 : 1;
}
