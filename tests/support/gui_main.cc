// Main of the in-process GUI tests: GTK once per process, GDK threads as the programs use them,
// the GDK lock held while tests run, and every GTK or GLib warning a test failure.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <map>

#include "gui_util.h"
#include "screen_probe.h"

namespace {

// Each test meets the same screen, whatever the test before it did.
class ScreenStateReset : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { QelTest::ParkPointer(); }
};

void FailOnWarning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
    ADD_FAILURE() << (domain ? domain : "") << " warning: " << message;
  }
  g_log_default_handler(domain, level, message, nullptr);
}

// A message box that nobody answers would hang the test until ctest kills it; this watchdog
// fails the test and closes the box instead.
gboolean DialogWatchdog(gpointer) {
  static std::map<GtkWidget*, std::chrono::steady_clock::time_point> firstSeen;
  auto now = std::chrono::steady_clock::now();
  for (GtkWidget* w : QelTest::ToplevelList()) {
    if (!GTK_IS_DIALOG(w) || !gtk_widget_get_visible(w)) {
      continue;
    }
    auto it = firstSeen.emplace(w, now).first;
    if (now - it->second > std::chrono::seconds(20)) {
      ADD_FAILURE() << "a dialog stayed open with nobody to answer it";
      firstSeen.erase(it);
      gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
    }
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();  // listing needs no display
  }

  if (!g_thread_supported()) {
    g_thread_init(nullptr);
  }
  gdk_threads_init();
  g_log_set_default_handler(FailOnWarning, nullptr);
  QelTest::LoadShippedLook();
  if (!gtk_init_check(nullptr, nullptr)) {
    fprintf(stderr, "GUI tests need an X display (run them inside scripts/session)\n");
    return 1;
  }
  gdk_threads_add_timeout(500, DialogWatchdog, nullptr);
  testing::UnitTest::GetInstance()->listeners().Append(new ScreenStateReset);
  QelTest::SetMainContextHooks(QelTest::RunPendingUnlocked, QelTest::SleepUnlocked);
  gdk_threads_enter();
  int result = RUN_ALL_TESTS();
  gdk_threads_leave();
  return result;
}
