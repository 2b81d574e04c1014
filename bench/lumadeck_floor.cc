// The toolkit's floor for the shell benchmark: a bare GTK program, linked with nothing of the
// suite, that makes the shell's widget tree for the benchmark's settings (lumadeck_bench_tree.h)
// with plain GTK calls: the tab column, one page per category and a Favorites page, each image
// file decoded once, the background picture painted to fill each page, and only the first
// page's buttons shown (the others on their first view), as the shell shows them.
//
//   lumadeck_floor ICON_DIR DEFAULT_ICON FAVORITES_ICON BACKGROUND time
//       prints "build MS" (the tree built, laid out and drawn) and "click MS" (median from a
//       switch to a never-shown page of 100 applications to that page drawn)
//   lumadeck_floor ICON_DIR DEFAULT_ICON FAVORITES_ICON BACKGROUND memory REBUILDS
//       prints "rss_start KIB" with the first page drawn, then "rss_after KIB" after REBUILDS
//       teardowns and builds of the tree (alternately the changed variant)
//
// Needs an X display (run it inside scripts/session); lumadeck_bench runs it.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gtk_timing.h"
#include "lumadeck_bench_tree.h"

namespace {

using GtkTiming::Drain;
using GtkTiming::Median;
using GtkTiming::Millis;
using LumadeckBenchTree::Tree;

// Holds the four paths given on the command line. Floor keeps only a reference to it, so it must
// outlive the Floor, as `files` does in main.
struct Files {
  std::string iconDir, defaultIcon, favoritesIcon, background;
};

// Scans /proc/self/status for the line starting with "VmRSS:". `stol` skips the blanks after the
// label and stops at " kB", so it returns the kibibytes. Gives -1 when no such line is read, for
// example when the file cannot be opened.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

// Gives every button a connected "clicked" handler that does nothing, so clicking a tab button
// does not switch pages.
void OnClicked(GtkWidget*, gpointer) {}

// Connected after the notebook's own handler, so it runs once the page is current. `show_all`
// makes that page's table and buttons visible only when the page is first viewed. An index with no
// page gives null and is skipped.
void ShowPageAfterSwitch(GtkNotebook* book, gpointer, guint pageNum, gpointer) {
  if (GtkWidget* page = gtk_notebook_get_nth_page(book, pageNum)) {
    gtk_widget_show_all(page);
  }
}

// The background picture scaled to fill a page, its shape kept and centred; one scaled copy for
// every page of the size last drawn.
struct Background {
  // Owned reference to the decoded background; null when the file failed to load.
  GdkPixbuf* picture = nullptr;
  // Owned scaled copy for the last size asked. A page of another size replaces it, which
  // invalidates the pointer handed out before.
  GdkPixbuf* scaled = nullptr;

  // Returns null without a picture or for an empty size. Example: a 1000×500 picture on a 770×400
  // page gives scale max(0.77, 0.8) = 0.8, an 800×400 image offset by (770−800)/2 = −15, so 15
  // pixels are cropped on each side.
  GdkPixbuf* ScaledTo(int width, int height) {
    if (!picture || width <= 0 || height <= 0) {
      return nullptr;
    }
    if (scaled && gdk_pixbuf_get_width(scaled) == width &&
        gdk_pixbuf_get_height(scaled) == height) {
      return scaled;
    }
    if (scaled) {
      g_object_unref(scaled);
    }
    const int pw = gdk_pixbuf_get_width(picture), ph = gdk_pixbuf_get_height(picture);
    const double scale = std::max(double(width) / pw, double(height) / ph);
    scaled = gdk_pixbuf_new(GDK_COLORSPACE_RGB, gdk_pixbuf_get_has_alpha(picture), 8, width,
                            height);
    gdk_pixbuf_scale(picture, scaled, 0, 0, width, height, (width - pw * scale) / 2,
                     (height - ph * scale) / 2, scale, scale, GDK_INTERP_BILINEAR);
    return scaled;
  }

  // Called by each Build before it loads the picture again and by the destructor. Nulling both
  // pointers makes a second call harmless.
  void Drop() {
    if (scaled) {
      g_object_unref(scaled);
    }
    if (picture) {
      g_object_unref(picture);
    }
    scaled = picture = nullptr;
  }

  // Returns FALSE so the default handler still draws the page's buttons over the picture. Expose
  // events for other windows are ignored.
  static gboolean Expose(GtkWidget* page, GdkEventExpose* event, gpointer data) {
    auto* self = static_cast<Background*>(data);
    GtkAllocation a;
    gtk_widget_get_allocation(page, &a);
    GdkPixbuf* scaled = self->ScaledTo(a.width, a.height);
    if (!scaled || event->window != gtk_widget_get_window(page)) {
      return FALSE;
    }
    const GdkRectangle& r = event->area;
    // Clips the exposed area to the page. Example: x 700 and width 200 on a 770-wide page give w
    // 70.
    const int w = std::min(r.width, a.width - r.x), h = std::min(r.height, a.height - r.y);
    if (w > 0 && h > 0) {
      gdk_draw_pixbuf(event->window, nullptr, scaled, r.x, r.y, r.x, r.y, w, h,
                      GDK_RGB_DITHER_NORMAL, 0, 0);
    }
    return FALSE;
  }
};

class Floor {
 public:
  explicit Floor(const Files& files) : m_files(files) {}
  ~Floor() { m_background.Drop(); }

  GtkNotebook* Notebook() const { return m_notebook; }

  // Decodes the background once per build. The `cache` map lives only for this call, so each
  // distinct icon file is decoded once at 48×48. A file that fails costs one decode of the default
  // icon per distinct name. Null is cached too, so a failing pair is not retried, and a stock
  // image is used instead.
  void Build(GtkWidget* window, const Tree& tree) {
    m_background.Drop();
    m_background.picture = gdk_pixbuf_new_from_file(m_files.background.c_str(), nullptr);
    std::map<std::string, GdkPixbuf*> cache;
    auto image = [&](const std::string& file) {
      auto it = cache.find(file);
      if (it == cache.end()) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(file.c_str(), 48, 48, nullptr);
        if (!pixbuf) {
          pixbuf = gdk_pixbuf_new_from_file_at_size(m_files.defaultIcon.c_str(), 48, 48, nullptr);
        }
        it = cache.emplace(file, pixbuf).first;
      }
      // A GtkImage holds its own reference to the pixbuf, which lets the cache drop its references
      // at the end of Build.
      return it->second ? gtk_image_new_from_pixbuf(it->second)
                        : gtk_image_new_from_stock(GTK_STOCK_MISSING_IMAGE, GTK_ICON_SIZE_DIALOG);
    };
    GtkWidget* hbox = gtk_hbox_new(FALSE, 3);
    gtk_container_add(GTK_CONTAINER(window), hbox);
    GtkWidget* left = gtk_vbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), left, FALSE, FALSE, 25);
    GtkWidget* column = gtk_vbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(left), column, TRUE, TRUE, 18);
    GtkWidget* buttons = gtk_vbutton_box_new();
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_START);
    gtk_box_pack_start(GTK_BOX(column), buttons, TRUE, TRUE, 0);
    // Tabs are hidden; the button box packed into the left column takes their place.
    GtkWidget* notebook = gtk_notebook_new();
    gtk_notebook_set_show_tabs(GTK_NOTEBOOK(notebook), FALSE);
    gtk_box_pack_start(GTK_BOX(hbox), notebook, FALSE, FALSE, 2);

    auto tab = [&](const std::string& icon, const std::string& label) {
      GtkWidget* button = gtk_button_new();
      gtk_widget_set_size_request(button, 215, 50);
      GtkWidget* box = gtk_hbox_new(FALSE, 0);
      gtk_box_pack_start(GTK_BOX(box), image(icon), FALSE, FALSE, 6);
      GtkWidget* text = gtk_label_new(label.c_str());
      gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_END);
      gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 6);
      gtk_container_add(GTK_CONTAINER(button), box);
      gtk_container_add(GTK_CONTAINER(buttons), button);
      g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), nullptr);
    };
    // The GtkFixed gets its own window so that it receives expose events and Expose's window test
    // matches it.
    auto page = [&](const std::vector<LumadeckBenchTree::App>& apps) {
      GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                     GTK_POLICY_AUTOMATIC);
      gtk_widget_set_size_request(scrolled, 770, 400);
      GtkWidget* fixed = gtk_fixed_new();
      gtk_widget_set_has_window(fixed, TRUE);
      g_signal_connect(fixed, "expose-event", G_CALLBACK(Background::Expose), &m_background);
      gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), fixed);
      // Cells start at column and row 1, and the table grows to fit. App 99 lands in columns 4–5
      // and rows 17–18, so 100 apps use 7 columns and 18 rows.
      GtkWidget* table = gtk_table_new(6, 5, FALSE);
      gtk_container_add(GTK_CONTAINER(fixed), table);
      for (size_t i = 0; i < apps.size(); ++i) {
        GtkWidget* button = gtk_button_new();
        gtk_widget_set_size_request(button, 107, 108);
        GtkWidget* box = gtk_vbox_new(FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), image(apps[i].icon), TRUE, TRUE, 0);
        GtkWidget* text = gtk_label_new(apps[i].name.c_str());
        gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_END);
        gtk_box_pack_end(GTK_BOX(box), text, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(button), box);
        gtk_table_attach_defaults(GTK_TABLE(table), button, i % 6 + 1, i % 6 + 2, i / 6 + 1,
                                  i / 6 + 2);
        g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), nullptr);
      }
      gtk_notebook_append_page(GTK_NOTEBOOK(notebook), scrolled, nullptr);
    };
    // Each page is appended before its tab button, so page p matches button p. The 30 category
    // pages come first and Favorites is page 30.
    for (const LumadeckBenchTree::Category& category : tree.categories) {
      page(category.apps);
      tab(category.icon, category.name);
    }
    page(tree.favorites);
    tab(m_files.favoritesIcon, "Favorites");
    m_notebook = GTK_NOTEBOOK(notebook);
    // Shows each page's scrolled window, viewport and fixed, but not its table. GtkNotebook
    // refuses to switch to a hidden child, so the pages must be visible, while their buttons wait
    // for ShowPageAfterSwitch.
    for (int p = 0; p < gtk_notebook_get_n_pages(m_notebook); ++p) {
      GtkWidget* scrolled = gtk_notebook_get_nth_page(m_notebook, p);
      gtk_widget_show(scrolled);
      gtk_widget_show(gtk_bin_get_child(GTK_BIN(scrolled)));
      gtk_widget_show(gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(scrolled)))));
    }
    gtk_widget_show_all(gtk_notebook_get_nth_page(m_notebook, 0));
    g_signal_connect_after(notebook, "switch-page", G_CALLBACK(ShowPageAfterSwitch), nullptr);
    gtk_widget_show(notebook);
    gtk_widget_show_all(left);
    gtk_widget_show(hbox);
    // Drops the cache's references; the images keep the pixbufs alive.
    for (auto& entry : cache) {
      if (entry.second) {
        g_object_unref(entry.second);
      }
    }
  }

  // Needs a previous Build. Removing the window's only child releases the whole tree. `m_notebook`
  // pointed into that tree and is cleared. The background is kept until the next Build.
  void Empty(GtkWidget* window) {
    gtk_container_remove(GTK_CONTAINER(window), gtk_bin_get_child(GTK_BIN(window)));
    m_notebook = nullptr;
  }

 private:
  const Files& m_files;
  GtkNotebook* m_notebook = nullptr;
  Background m_background;
};

}  // namespace

// Fails with the usage text when an argument is missing or no display can be opened.
int main(int argc, char** argv) {
  if (argc < 6 || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "usage: lumadeck_floor ICON_DIR DEFAULT_ICON FAVORITES_ICON BACKGROUND "
                         "time|memory REBUILDS (with an X display)\n");
    return 1;
  }
  const Files files{argv[1], argv[2], argv[3], argv[4]};
  const std::string mode = argv[5];
  // Both trees are made before any timing, so building their strings is never measured.
  const Tree base = LumadeckBenchTree::Make(files.iconDir);
  const Tree changed =
      LumadeckBenchTree::Make(files.iconDir, LumadeckBenchTree::Every(true), true);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), gdk_screen_width(), gdk_screen_height());
  gtk_widget_show(window);
  Drain();
  Floor floor(files);
  if (mode == "time") {
    std::printf("build %.3f\n", Millis([&] { floor.Build(window, base); }));
    std::vector<double> clicks;
    // Pages 1 to 9 have never been shown, so each switch makes ShowPageAfterSwitch show 100
    // buttons. The median of the nine is printed.
    for (int page = 1; page <= 9; ++page) {
      clicks.push_back(Millis([&] { gtk_notebook_set_current_page(floor.Notebook(), page); }));
    }
    std::printf("click %.3f\n", Median(clicks));
  } else if (mode == "memory" && argc > 6) {
    // Text that is not a number gives 0 rebuilds, so rss_after is read right after rss_start.
    const int rebuilds = std::atoi(argv[6]);
    floor.Build(window, base);
    Drain();
    g_usleep(500 * 1000);
    Drain();
    std::printf("rss_start %ld\n", ResidentKiB());
    for (int i = 1; i <= rebuilds; ++i) {
      floor.Empty(window);
      // Odd rounds build the changed tree and even rounds the base one. With REBUILDS 4 that is
      // changed, base, changed, base, so each round rebuilds a different tree.
      floor.Build(window, i % 2 ? changed : base);
      Drain();
    }
    std::printf("rss_after %ld\n", ResidentKiB());
  } else {
    std::fprintf(stderr, "lumadeck_floor: unknown mode %s\n", mode.c_str());
    return 1;
  }
  // `floor` is destroyed after this, at the end of main, which releases its background picture.
  gtk_widget_destroy(window);
  return 0;
}
