// Timing what GTK shows, for the benchmarks: the work, then the layout and drawing GTK does for
// it, until the X server has it.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace GtkTiming {

// Lets GTK lay out and draw what was built and waits for the X server, so every side pays for
// the same toolkit work and "drawn" means the server has it.
inline void Drain() {
  for (int round = 0; round < 2; ++round) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gdk_window_process_all_updates();
    gdk_display_sync(gdk_display_get_default());
  }
}

inline double Millis(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  Drain();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) {
    return 0;
  }
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace GtkTiming
