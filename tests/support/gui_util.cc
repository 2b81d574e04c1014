/*
 * Helpers for in-process GTK tests that run while holding the GDK lock. Pending main-context work
 * is run, or the test sleeps, with the lock released, so that callbacks added through
 * gdk_threads_add_* can take it. RunInMainLoop runs an action inside a nested gtk_main for work
 * that needs a running loop, and DestroyToplevel and RequestClose build on it. DialogAnswerer
 * polls the toplevels every 20 ms, records each visible message dialog once, and answers it with
 * the chosen response. Widget lookups go through Descendants in depth-first order.
 */
#include "gui_util.h"

#include <gdk/gdkx.h>

#include <chrono>
#include <thread>

namespace QelTest {

void RunPendingUnlocked() {
  gdk_threads_leave();
  // The loop iterates without blocking until nothing is pending, then takes the lock back for the
  // caller.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  gdk_threads_enter();
}

void SleepUnlocked(Millis duration) {
  gdk_threads_leave();
  std::this_thread::sleep_for(duration);
  gdk_threads_enter();
}

namespace {

// A button's own label property comes first; otherwise the first label found below the widget is
// used, and "" when there is none.
std::string LabelTextOf(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget)) {
    const gchar* label = gtk_button_get_label(GTK_BUTTON(widget));
    if (label) {
      return label;
    }
  }
  for (GtkWidget* w : Descendants(widget)) {
    if (GTK_IS_LABEL(w)) {
      return gtk_label_get_text(GTK_LABEL(w));
    }
  }
  return "";
}

}  // namespace

bool PumpUntil(const std::function<bool()>& cond, Millis timeout) {
  return WaitUntil(cond, timeout);
}

namespace {

// This lives on RunInMainLoop's stack, which is why any quit idle that never ran must be removed
// before that function returns.
struct LoopAction {
  const std::function<void()>* action;
  guint quitSource = 0;
  bool quitRan = false;
};

gboolean QuitIdle(gpointer data) {
  static_cast<LoopAction*>(data)->quitRan = true;
  gtk_main_quit();
  return FALSE;
}

gboolean ActionIdle(gpointer data) {
  LoopAction* ctx = static_cast<LoopAction*>(data);
  (*ctx->action)();
  // If the action ended the loop itself, this never runs and is removed below.
  ctx->quitSource = gdk_threads_add_idle_full(G_PRIORITY_LOW, QuitIdle, ctx, nullptr);
  return FALSE;
}

}  // namespace

void RunInMainLoop(const std::function<void()>& action) {
  LoopAction ctx{&action};
  gdk_threads_add_idle(ActionIdle, &ctx);
  gtk_main();
  // If the action ended the loop itself, the quit idle is still queued and would otherwise run
  // later with ctx already gone.
  if (ctx.quitSource && !ctx.quitRan) {
    g_source_remove(ctx.quitSource);
  }
}

void DestroyToplevel(GtkWidget* window) {
  RunInMainLoop([window] { gtk_widget_destroy(window); });
}

void RequestClose(GtkWidget* window) {
  RunInMainLoop([window] {
    // A delete event is delivered instead of destroying the window, so the window's own close
    // handling decides what happens.
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    gtk_main_do_event(event);
    gdk_event_free(event);  // drops the window's reference too
  });
}

void PumpPending() {
  // Two rounds are run so that work queued by handlers of the first round also runs.
  gdk_flush();
  RunPendingUnlocked();
  gdk_flush();
  RunPendingUnlocked();
}

DialogAnswerer::DialogAnswerer(int response)
    : m_response(response), m_source(gdk_threads_add_timeout(20, TickStatic, this)) {}

// Removing the timer keeps Tick from running on a destroyed answerer.
DialogAnswerer::~DialogAnswerer() { g_source_remove(m_source); }

gboolean DialogAnswerer::TickStatic(gpointer self) {
  static_cast<DialogAnswerer*>(self)->Tick();
  return TRUE;
}

ToplevelList::ToplevelList() {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    // Each window is referenced, so it stays valid while the list is iterated even if a handler
    // destroys it.
    m_windows.push_back(GTK_WIDGET(g_object_ref(l->data)));
  }
  g_list_free(toplevels);
}

ToplevelList::~ToplevelList() {
  for (GtkWidget* w : m_windows) {
    g_object_unref(w);
  }
}

void DialogAnswerer::Tick() {
  for (GtkWidget* w : ToplevelList()) {
    if (!GTK_IS_MESSAGE_DIALOG(w) || !gtk_widget_get_visible(w)) {
      continue;
    }
    // The mark ensures a dialog is recorded and answered only once, even while it remains visible
    // across ticks.
    if (g_object_get_data(G_OBJECT(w), "qel-test-answered")) {
      continue;
    }
    g_object_set_data(G_OBJECT(w), "qel-test-answered", GINT_TO_POINTER(1));

    SeenDialog seen;
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    g_object_get(w, "text", &text, "secondary-text", &secondary, "message-type", &seen.type,
                 "window-position", &seen.position, NULL);
    seen.text = text ? text : "";
    seen.secondaryText = secondary ? secondary : "";
    g_free(text);
    g_free(secondary);
    seen.parent = gtk_window_get_transient_for(GTK_WINDOW(w));
    seen.modal = gtk_window_get_modal(GTK_WINDOW(w));
    GList* buttons = gtk_container_get_children(
        GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(w))));
    for (GList* b = buttons; b; b = b->next) {
      seen.buttons.push_back(LabelTextOf(GTK_WIDGET(b->data)));
    }
    g_list_free(buttons);
    m_seen.push_back(seen);
    gtk_dialog_response(GTK_DIALOG(w), m_response);
  }
}

// This is pre-order with the root first, so a null root gives an empty list.
std::vector<GtkWidget*> Descendants(GtkWidget* root) {
  std::vector<GtkWidget*> out;
  if (!root) {
    return out;
  }
  out.push_back(root);
  if (GTK_IS_CONTAINER(root)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* c = children; c; c = c->next) {
      std::vector<GtkWidget*> below = Descendants(GTK_WIDGET(c->data));
      out.insert(out.end(), below.begin(), below.end());
    }
    g_list_free(children);
  }
  return out;
}

GtkWidget* FindWidgetByName(GtkWidget* root, const std::string& name) {
  for (GtkWidget* w : Descendants(root)) {
    if (name == gtk_widget_get_name(w)) {
      return w;
    }
  }
  return nullptr;
}

GtkWidget* FindButtonByLabel(GtkWidget* root, const std::string& text) {
  for (GtkWidget* w : Descendants(root)) {
    if (GTK_IS_BUTTON(w) && LabelTextOf(w) == text) {
      return w;
    }
  }
  return nullptr;
}

// The column must hold strings; null cells become "", and a view without a model gives an empty
// list.
std::vector<std::string> TreeColumnTexts(GtkWidget* view, int column) {
  std::vector<std::string> texts;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  GtkTreeIter iter;
  for (gboolean ok = model && gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &iter, column, &text, -1);
    texts.push_back(text != nullptr ? text : "");
    g_free(text);
  }
  return texts;
}

std::string XidOf(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  // An unrealized widget has no window yet, so its XID is "".
  if (!window) {
    return "";
  }
  return std::to_string(GDK_WINDOW_XID(window));
}

}  // namespace QelTest
