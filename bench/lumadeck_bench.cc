// Shell benchmark: how long the shell takes to build and rebuild its window from a large
// Lumadeck.xml, against a bare GTK program that creates the same widget tree with the same
// images (the toolkit's floor), and whether its memory stays flat over many rebuilds.
//
// Writes Lumadeck.xml and Favorite.xml into the build's staged configuration folder and puts
// back what was there before. Needs an X display (run it inside scripts/session).
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LibQELDataCommon.h"
#include "LumadeckWindow.h"

using namespace LibQELData;

namespace {

const int kCategories = 30;
const int kAppsPerCategory = 100;
const int kFavorites = 50;
const int kDistinctIcons = 40;
const int kRuns = 7;

struct Setup {
  std::string dir;
  std::vector<std::string> categoryIcons;
  std::vector<std::string> appIcons;  // per application, in file order
  std::vector<std::string> appNames;
  std::vector<std::string> favoriteIcons;
  std::vector<std::string> favoriteNames;
};

std::string ReadAll(const std::string& path, bool& present) {
  std::ifstream in(path);
  present = static_cast<bool>(in);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

void WriteIcon(const std::string& path, guint32 rgba) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 48, 48);
  gdk_pixbuf_fill(pixbuf, rgba);
  gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, NULL);
  g_object_unref(pixbuf);
}

// 30 categories of 100 applications; icons shared by many applications, every seventh one
// missing; 50 favorites spread over the categories.
Setup WriteSettings() {
  Setup s;
  char pattern[] = "/tmp/lumadeck-bench-XXXXXX";
  s.dir = mkdtemp(pattern);
  for (int i = 0; i < kDistinctIcons; ++i) {
    WriteIcon(s.dir + "/icon" + std::to_string(i) + ".png", 0x10203000u + i * 0x050301u);
  }
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lumadeck>\n";
  for (int c = 0; c < kCategories; ++c) {
    const std::string icon = s.dir + "/icon" + std::to_string(c % kDistinctIcons) + ".png";
    s.categoryIcons.push_back(icon);
    xml += "<Category Name=\"Category " + std::to_string(c) + "\" CategoryIcon=\"" + icon + "\">\n";
    for (int a = 0; a < kAppsPerCategory; ++a) {
      const int n = c * kAppsPerCategory + a;
      const std::string appIcon = n % 7 == 0 ? s.dir + "/missing" + std::to_string(n) + ".png"
                                             : s.dir + "/icon" + std::to_string(n % kDistinctIcons) + ".png";
      s.appIcons.push_back(appIcon);
      s.appNames.push_back("Application " + std::to_string(n));
      xml += "<Application Name=\"Application " + std::to_string(n) + "\" Path=\"/opt/app" +
             std::to_string(n) + "\" CustomIcon=\"" + appIcon + "\" Enable=\"1\"/>\n";
    }
    xml += "</Category>\n";
  }
  WriteAll(CONFIG_FILE_DIR + LUMADECK, xml + "</Lumadeck>\n");

  std::string fav = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Favorite>\n";
  for (int f = 0; f < kFavorites; ++f) {
    const int n = (f * 61) % (kCategories * kAppsPerCategory);
    s.favoriteIcons.push_back(s.appIcons[n]);
    s.favoriteNames.push_back("Favorite " + std::to_string(f));
    fav += "<Application Name=\"Favorite " + std::to_string(f) + "\" Path=\"/opt/app" +
           std::to_string(n) + "\" CustomIcon=\"" + s.appIcons[n] + "\"/>\n";
  }
  WriteAll(CONFIG_FILE_DIR + FAVORITE, fav + "</Favorite>\n");
  return s;
}

// Lets GTK lay out and draw what was built and waits for the X server, so both sides pay for
// the same toolkit work and "drawn" means the server has it.
void Drain() {
  for (int round = 0; round < 2; ++round) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gdk_window_process_all_updates();
    gdk_display_sync(gdk_display_get_default());
  }
}

double Millis(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  Drain();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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

void OnClicked(GtkWidget*, gpointer) {}

// A page's buttons shown once the notebook has switched to it, as a plain program that shows
// only its first page would do it.
void ShowPageAfterSwitch(GtkNotebook* book, gpointer, guint pageNum, gpointer) {
  if (GtkWidget* page = gtk_notebook_get_nth_page(book, pageNum)) {
    gtk_widget_show_all(page);
  }
}

// The floor: the same tree built with plain GTK calls, each image file decoded once. With
// firstPageOnly, it shows only the first page's buttons and each other page's on its first view.
class Floor {
 public:
  Floor(const Setup& s, bool firstPageOnly) : m_setup(s), m_firstPageOnly(firstPageOnly) {}

  GtkNotebook* Notebook() const { return m_notebook; }

  void Build(GtkWidget* window) {
    std::map<std::string, GdkPixbuf*> cache;
    auto image = [&cache](const std::string& file) {
      auto it = cache.find(file);
      if (it == cache.end()) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
        if (!pixbuf) {
          pixbuf = gdk_pixbuf_new_from_file(QEL_IMAGE_APP_DEFAULT_ICON.c_str(), nullptr);
        }
        it = cache.emplace(file, pixbuf).first;
      }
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
    auto page = [&](const std::vector<std::string>& icons, const std::vector<std::string>& names,
                    size_t first, size_t count) {
      GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                     GTK_POLICY_AUTOMATIC);
      gtk_widget_set_size_request(scrolled, 770, 400);
      GtkWidget* fixed = gtk_fixed_new();
      gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), fixed);
      GtkWidget* table = gtk_table_new(6, 5, FALSE);
      gtk_container_add(GTK_CONTAINER(fixed), table);
      for (size_t i = 0; i < count; ++i) {
        GtkWidget* button = gtk_button_new();
        gtk_widget_set_size_request(button, 107, 108);
        GtkWidget* box = gtk_vbox_new(FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), image(icons[first + i]), TRUE, TRUE, 0);
        GtkWidget* text = gtk_label_new(names[first + i].c_str());
        gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_END);
        gtk_box_pack_end(GTK_BOX(box), text, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(button), box);
        gtk_table_attach_defaults(GTK_TABLE(table), button, i % 6 + 1, i % 6 + 2, i / 6 + 1,
                                  i / 6 + 2);
        g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), nullptr);
      }
      gtk_notebook_append_page(GTK_NOTEBOOK(notebook), scrolled, nullptr);
    };
    for (int c = 0; c < kCategories; ++c) {
      page(m_setup.appIcons, m_setup.appNames, c * kAppsPerCategory, kAppsPerCategory);
      tab(m_setup.categoryIcons[c], "Category " + std::to_string(c));
    }
    page(m_setup.favoriteIcons, m_setup.favoriteNames, 0, kFavorites);
    tab(LUMADECK_TAB_FAVORITE, "Favorites");
    m_notebook = GTK_NOTEBOOK(notebook);
    if (m_firstPageOnly) {
      for (int p = 0; p < gtk_notebook_get_n_pages(m_notebook); ++p) {
        GtkWidget* scrolled = gtk_notebook_get_nth_page(m_notebook, p);
        gtk_widget_show(scrolled);
        gtk_widget_show(gtk_bin_get_child(GTK_BIN(scrolled)));
      }
      gtk_widget_show_all(gtk_notebook_get_nth_page(m_notebook, 0));
      g_signal_connect_after(notebook, "switch-page", G_CALLBACK(ShowPageAfterSwitch), nullptr);
      gtk_widget_show(notebook);
      gtk_widget_show_all(left);
      gtk_widget_show(hbox);
    } else {
      gtk_widget_show_all(hbox);
    }
    for (auto& entry : cache) {
      if (entry.second) {
        g_object_unref(entry.second);
      }
    }
  }

 private:
  const Setup& m_setup;
  const bool m_firstPageOnly;
  GtkNotebook* m_notebook = nullptr;
};

// Median time from a click on a tab (pages 1 to 9, each never shown before) to its page drawn.
double MedianClickToDrawn(const std::function<void(int)>& click) {
  std::vector<double> times;
  for (int page = 1; page <= 9; ++page) {
    times.push_back(Millis([&] { click(page); }));
  }
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const bool timingOnly = argc > 1 && std::string(argv[1]) == "--timing-only";
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "lumadeck_bench needs an X display (run it inside scripts/session)\n");
    return 1;
  }
  mkdir(CONFIG_FILE_DIR.c_str(), 0755);
  bool hadLumadeck = false;
  bool hadFavorite = false;
  const std::string oldLumadeck = ReadAll(CONFIG_FILE_DIR + LUMADECK, hadLumadeck);
  const std::string oldFavorite = ReadAll(CONFIG_FILE_DIR + FAVORITE, hadFavorite);
  const Setup setup = WriteSettings();

  std::vector<double> init, reinit, click, floorAll, floorFirst, floorClick;
  {
    LumadeckWindow shell;
    shell.CreateTopLevelWindow();
    gtk_widget_show(shell.GetWindow());
    Floor bareAll(setup, false);
    Floor bareFirst(setup, true);
    GtkWidget* floorWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(floorWindow), 1280, 1024);
    gtk_widget_show(floorWindow);
    auto emptyShell = [&] {
      // Back to an empty window, so the next InitGtkWidget is a first build again.
      gtk_container_remove(GTK_CONTAINER(shell.GetWindow()),
                           gtk_bin_get_child(GTK_BIN(shell.GetWindow())));
      shell.GetControl().Destroy();
      Drain();
    };
    auto emptyFloor = [&] {
      gtk_container_remove(GTK_CONTAINER(floorWindow), gtk_bin_get_child(GTK_BIN(floorWindow)));
      Drain();
    };
    for (int run = 0; run < kRuns; ++run) {
      init.push_back(Millis([&] { shell.InitGtkWidget(); }));
      // As the student clicks: a tab whose page was never shown, right after the first build.
      click.push_back(MedianClickToDrawn([&](int page) {
        gtk_button_clicked(shell.GetControl().GetButton(page));
      }));
      reinit.push_back(Millis([&] { shell.ReInitGtkWidget(); }));
      emptyShell();

      floorAll.push_back(Millis([&] { bareAll.Build(floorWindow); }));
      emptyFloor();
      floorFirst.push_back(Millis([&] { bareFirst.Build(floorWindow); }));
      floorClick.push_back(MedianClickToDrawn([&](int page) {
        gtk_notebook_set_current_page(bareFirst.Notebook(), page);
      }));
      emptyFloor();
    }

    const double first = Median(floorFirst);
    const double all = Median(floorAll);
    const double fc = Median(floorClick);
    std::printf("Lumadeck build of %d categories x %d applications, %d favorites "
                "(median of %d runs)\n",
                kCategories, kAppsPerCategory, kFavorites, kRuns);
    std::printf("  InitGtkWidget              %8.1f ms   ratio to first-page floor %.2f, "
                "to all-pages floor %.2f\n", Median(init), Median(init) / first, Median(init) / all);
    std::printf("  ReInitGtkWidget            %8.1f ms   ratio to first-page floor %.2f, "
                "to all-pages floor %.2f\n", Median(reinit), Median(reinit) / first,
                Median(reinit) / all);
    std::printf("  tab click to page drawn    %8.1f ms   ratio to floor %.2f "
                "(page of %d applications, first build)\n",
                Median(click), Median(click) / fc, kAppsPerCategory);
    std::printf("  floor: bare GTK, first page shown         %8.1f ms\n", first);
    std::printf("  floor: bare GTK, all pages shown          %8.1f ms\n", all);
    std::printf("  floor: bare GTK, tab click to page drawn  %8.1f ms\n", fc);
    std::fflush(stdout);

    if (!timingOnly) {
      // The shell's memory over rebuilds, against the bare program rebuilding its tree as often.
      std::printf("Resident memory over rebuilds (whole process; the shell's tree, then the bare "
                  "program's in its place)\n");
      shell.InitGtkWidget();
      Drain();
      std::vector<long> shellKiB;
      int done = 0;
      for (int target : {1, 100, 1000}) {
        for (; done < target; ++done) {
          shell.ReInitGtkWidget();
          Drain();
        }
        shellKiB.push_back(ResidentKiB());
      }
      emptyShell();
      bareFirst.Build(floorWindow);
      Drain();
      std::vector<long> bareKiB;
      done = 0;
      for (int target : {1, 100, 1000}) {
        for (; done < target; ++done) {
          emptyFloor();
          bareFirst.Build(floorWindow);
          Drain();
        }
        bareKiB.push_back(ResidentKiB());
      }
      const int targets[] = {1, 100, 1000};
      for (int i = 0; i < 3; ++i) {
        std::printf("  after %4d rebuilds  shell %8ld KiB   bare GTK %8ld KiB\n", targets[i],
                    shellKiB[i], bareKiB[i]);
      }
      std::fflush(stdout);
    }
    gtk_widget_destroy(floorWindow);
  }

  if (hadLumadeck) {
    WriteAll(CONFIG_FILE_DIR + LUMADECK, oldLumadeck);
  } else {
    std::remove((CONFIG_FILE_DIR + LUMADECK).c_str());
  }
  if (hadFavorite) {
    WriteAll(CONFIG_FILE_DIR + FAVORITE, oldFavorite);
  } else {
    std::remove((CONFIG_FILE_DIR + FAVORITE).c_str());
  }
  for (int i = 0; i < kDistinctIcons; ++i) {
    std::remove((setup.dir + "/icon" + std::to_string(i) + ".png").c_str());
  }
  rmdir(setup.dir.c_str());
  return 0;
}
