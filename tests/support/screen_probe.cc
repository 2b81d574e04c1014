#include "screen_probe.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "gui_util.h"
#include "qel_test_util.h"

namespace QelTest {

GdkRectangle ScreenRectOf(GtkWidget* widget) {
  GdkRectangle rect{0, 0, 0, 0};
  if (!widget || !gtk_widget_get_mapped(widget)) {
    return rect;
  }
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window) {
    return rect;
  }
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  int originX = 0;
  int originY = 0;
  gdk_window_get_origin(window, &originX, &originY);
  // A widget with its own window is placed at its window's origin; one without draws on its
  // parent's window at its allocation.
  if (gtk_widget_get_has_window(widget)) {
    allocation.x = 0;
    allocation.y = 0;
  }
  rect.x = originX + allocation.x;
  rect.y = originY + allocation.y;
  rect.width = allocation.width;
  rect.height = allocation.height;
  return rect;
}

bool RectInside(const GdkRectangle& inner, const GdkRectangle& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

void WaitForDrawing() {
  GdkDisplay* display = gdk_display_get_default();
  // Two quiet rounds: drawing an expose can queue another (a resize, a child's redraw).
  for (int quiet = 0, round = 0; quiet < 2 && round < 50; ++round) {
    RunPendingUnlocked();
    gdk_window_process_all_updates();
    gdk_display_sync(display);
    // GDK's event source takes the GDK lock to look for events.
    gdk_threads_leave();
    const bool pending = g_main_context_pending(nullptr);
    gdk_threads_enter();
    quiet = pending ? 0 : quiet + 1;
  }
}

bool WaitUntilViewable(GtkWidget* widget) {
  if (!widget) {
    return false;
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  const bool viewable = PumpUntil([toplevel] {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    if (!window) {
      return false;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &attributes)) {
      return false;
    }
    return attributes.map_state == IsViewable;
  });
  WaitForDrawing();
  return viewable;
}

ScreenArea ReadScreen(const GdkRectangle& wanted) {
  ScreenArea area;
  WaitForDrawing();
  GdkWindow* root = gdk_get_default_root_window();
  int screenWidth = 0;
  int screenHeight = 0;
  gdk_drawable_get_size(root, &screenWidth, &screenHeight);
  GdkRectangle screen{0, 0, screenWidth, screenHeight};
  GdkRectangle rect;
  if (!gdk_rectangle_intersect(&wanted, &screen, &rect)) {
    return area;
  }
  // XGetImage of the root window: what the server shows there, whichever window draws it.
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_drawable(nullptr, root, gdk_drawable_get_colormap(root),
                                                   rect.x, rect.y, 0, 0, rect.width, rect.height);
  if (!pixbuf) {
    return area;
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  area.rect = rect;
  area.rgb.reserve(static_cast<size_t>(rect.width) * rect.height);
  for (int y = 0; y < rect.height; ++y) {
    const guchar* row = pixels + y * stride;
    for (int x = 0; x < rect.width; ++x) {
      const guchar* p = row + x * channels;
      area.rgb.push_back((guint32(p[0]) << 16) | (guint32(p[1]) << 8) | p[2]);
    }
  }
  g_object_unref(pixbuf);
  return area;
}

ScreenArea ReadOnScreen(GtkWidget* widget) {
  WaitUntilViewable(widget);
  const GdkRectangle rect = ScreenRectOf(widget);
  if (rect.width <= 0 || rect.height <= 0) {
    return ScreenArea();
  }
  return ReadScreen(rect);
}

namespace {

bool Unlike(guint32 a, guint32 b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = (a >> shift) & 0xff;
    const int cb = (b >> shift) & 0xff;
    if (std::abs(ca - cb) > tolerance) {
      return true;
    }
  }
  return false;
}

}  // namespace

double ShareUnlike(const ScreenArea& area, guint32 background, int tolerance) {
  if (area.Empty()) {
    return 0;
  }
  const size_t unlike = std::count_if(area.rgb.begin(), area.rgb.end(), [&](guint32 c) {
    return Unlike(c, background, tolerance);
  });
  return static_cast<double>(unlike) / area.rgb.size();
}

bool LooksDrawn(const ScreenArea& area, guint32 background, double minShare) {
  return !area.Empty() && DistinctColours(area) > 1 && ShareUnlike(area, background) >= minShare;
}

size_t DistinctColours(const ScreenArea& area) {
  std::vector<guint32> colours(area.rgb);
  std::sort(colours.begin(), colours.end());
  return std::unique(colours.begin(), colours.end()) - colours.begin();
}

guint32 CommonColour(const ScreenArea& area) {
  std::map<guint32, size_t> counts;
  for (guint32 c : area.rgb) {
    ++counts[c];
  }
  guint32 best = 0;
  size_t bestCount = 0;
  for (const auto& [colour, count] : counts) {
    if (count > bestCount) {
      best = colour;
      bestCount = count;
    }
  }
  return best;
}

std::string Describe(const ScreenArea& area, guint32 background) {
  char text[160];
  snprintf(text, sizeof text, "%dx%d+%d+%d, %.0f%% unlike #%06x, %zu colours, mostly #%06x",
           area.rect.width, area.rect.height, area.rect.x, area.rect.y,
           100 * ShareUnlike(area, background), background, DistinctColours(area),
           CommonColour(area));
  return text;
}

bool ClickScreenPoint(int x, int y, int count) {
  // xdotool waits for nothing of ours, so it may run while this thread holds the GDK lock.
  const CommandResult r =
      // No --sync: it waits for a movement that never comes when the pointer is already there.
      // The server handles the move before the clicks anyway.
      RunCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(y),
                  "click", "--repeat", std::to_string(count), "--delay", "80", "1"});
  if (r.status != 0) {
    return false;
  }
  // The server sent the presses and releases before xdotool ended; a round trip brings them.
  WaitForDrawing();
  return true;
}

bool ClickOnScreen(GtkWidget* widget) {
  WaitUntilViewable(widget);
  const GdkRectangle rect = ScreenRectOf(widget);
  if (rect.width <= 0 || rect.height <= 0) {
    return false;
  }
  return ClickScreenPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

bool ActivateToplevel(GtkWidget* widget) {
  if (!widget || !WaitUntilViewable(widget)) {
    return false;
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GdkWindow* window = gtk_widget_get_window(toplevel);
  if (!window || !GTK_IS_WINDOW(toplevel)) {
    return false;
  }
  const std::string xid = std::to_string(GDK_WINDOW_XID(window));
  // Active once GTK has had the focus event: the root window's _NET_ACTIVE_WINDOW can still name
  // a window of an earlier test whose id the X server has handed to this one. Asked again while
  // it is not active, since the window manager may still be busy with an earlier window.
  return PumpUntil([&] {
    if (gtk_window_is_active(GTK_WINDOW(toplevel))) {
      return true;
    }
    RunCommand({"xdotool", "windowactivate", xid});
    return false;
  });
}

int TextWidthOnScreen(GtkWidget* label, GtkWidget* container) {
  const ScreenArea area = ReadOnScreen(container);
  if (area.Empty()) {
    return 0;
  }
  const GdkColor& fg = gtk_widget_get_style(label)->fg[gtk_widget_get_state(label)];
  const int ink[] = {fg.red >> 8, fg.green >> 8, fg.blue >> 8};
  auto isText = [&](guint32 rgb) {
    const int channel[] = {int(rgb >> 16) & 0xff, int(rgb >> 8) & 0xff, int(rgb) & 0xff};
    for (int c = 0; c < 3; ++c) {
      if (std::abs(channel[c] - ink[c]) > 40) {
        return false;
      }
    }
    return true;
  };
  int first = -1, last = -1;
  for (int x = 0; x < area.rect.width; ++x) {
    for (int y = 0; y < area.rect.height; ++y) {
      if (!isText(area.At(x, y))) {
        continue;
      }
      if (first < 0) {
        first = x;
      }
      last = x;
      break;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

int LabelInkWidth(GtkWidget* label) {
  PangoRectangle ink;
  pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label)), &ink, nullptr);
  return ink.width;
}

bool PressKeys(GtkWidget* widget, const std::vector<std::string>& keys) {
  if (!ActivateToplevel(widget)) {
    return false;
  }
  std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  if (RunCommand(argv).status != 0) {
    return false;
  }
  WaitForDrawing();
  return true;
}

void ParkPointer() {
  GdkScreen* screen = gdk_screen_get_default();
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_screen_get_display(screen));
  XWarpPointer(display, None, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), 0, 0, 0, 0,
               gdk_screen_get_width(screen) - 1, gdk_screen_get_height(screen) - 1);
  XSync(display, False);
}

void SaveScreenshot(const std::string& path) {
  WaitForDrawing();
  RunCommand({"import", "-window", "root", path});
}

}  // namespace QelTest
