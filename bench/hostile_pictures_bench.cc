// The shell against pictures another student planted in the shared files: 150 favorites whose
// icons are 150 different paths to one 2000x2000 PNG, a theme background of 12000x12000 pixels,
// and a FIFO icon. Prints the time of a build and the shell's resident memory (now and at its
// peak) after it, against the same shell rebuilt with the default icon and background. Writes the two
// files into the staged configuration folder and restores what was there; run it inside
// scripts/session after scripts/test has staged the build.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LibQELDataCommon.h"
#include "LumadeckWindow.h"
#include "png_writer.h"

using namespace LibQELData;

namespace {

const int kFavorites = 150;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// VmRSS and VmHWM of this process, in MiB.
double StatusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) {
      return std::stod(line.substr(std::string(field).size())) / 1024;
    }
  }
  return -1;
}

// Favorites and shell applications with these icons, and the background.
void WriteSettings(const std::vector<std::string>& icons, const std::string& background) {
  std::string apps, favorites;
  for (size_t i = 0; i < icons.size(); ++i) {
    const std::string entry = "<Application Name=\"app" + std::to_string(i) +
                              "\" Path=\"/opt/app" + std::to_string(i) + "\" CustomIcon=\"" +
                              icons[i] + "\"";
    apps += entry + " Enable=\"1\"/>";
    favorites += entry + "/>";
  }
  Write(CONFIG_FILE_DIR + LUMADECK,
        "<Lumadeck><Category Name=\"All\" CategoryIcon=\"\">" + apps + "</Category></Lumadeck>");
  Write(CONFIG_FILE_DIR + FAVORITE, "<Favorite>" + favorites + "</Favorite>");
  Write(CONFIG_FILE_DIR + QEL_THEME,
        "<QELTheme><ImagePath>" + background +
            "</ImagePath><FontName>Sans</FontName><FontSize>10</FontSize><ThemeList>"
            "<Theme ThemeName=\"Blue\" IsCurrentTheme=\"1\"/></ThemeList></QELTheme>");
}

struct Figures {
  double buildMs;
  double rssMiB;
  double peakMiB;
};

// A rebuild of the shell from the files as they are now, drawn.
Figures Rebuild(LumadeckWindow& shell) {
  const gint64 start = g_get_monotonic_time();
  shell.ReInitGtkWidget();
  while (gtk_events_pending()) {
    gtk_main_iteration();
  }
  return {(g_get_monotonic_time() - start) / 1000.0, StatusMiB("VmRSS:"), StatusMiB("VmHWM:")};
}

}  // namespace

int main() {
  gdk_threads_init();
  gtk_init(nullptr, nullptr);
  gdk_threads_enter();
  const std::string saved[] = {Read(CONFIG_FILE_DIR + LUMADECK), Read(CONFIG_FILE_DIR + FAVORITE),
                               Read(CONFIG_FILE_DIR + QEL_THEME)};
  gchar* dir = g_dir_make_tmp("hostile-pictures-XXXXXX", nullptr);
  const std::string folder = dir;
  g_free(dir);
  const std::string big = folder + "/big.png";
  const std::string huge = folder + "/huge.png";
  const std::string fifo = folder + "/fifo.png";
  QelTest::WritePlainPng(big, 2000, 2000, true);
  QelTest::WritePlainPng(huge, 12000, 12000, false);
  mkfifo(fifo.c_str(), 0644);
  std::vector<std::string> hostile, plain;
  for (int i = 0; i < kFavorites; ++i) {
    const std::string link = folder + "/icon" + std::to_string(i) + ".png";
    symlink(big.c_str(), link.c_str());
    hostile.push_back(i == 0 ? fifo : link);
    plain.push_back(QEL_IMAGE_APP_DEFAULT_ICON);
  }

  // The shell as the program builds it, without the programs it starts at first.
  WriteSettings(plain, "");
  LumadeckWindow& shell = *new LumadeckWindow();
  shell.CreateTopLevelWindow();
  shell.InitGtkWidget();
  gtk_widget_show(shell.GetWindow());
  Rebuild(shell);
  const Figures normal = Rebuild(shell);
  WriteSettings(hostile, huge);
  const Figures attacked = Rebuild(shell);
  std::printf("normal shell (%d favorites, default icon and background): build %.0f ms, "
              "resident %.1f MiB, peak %.1f MiB\n",
              kFavorites, normal.buildMs, normal.rssMiB, normal.peakMiB);
  std::printf("hostile pictures (%d paths to a 2000x2000 PNG, a FIFO, a 12000x12000 "
              "background): build %.0f ms, resident %.1f MiB, peak %.1f MiB\n",
              kFavorites - 1, attacked.buildMs, attacked.rssMiB, attacked.peakMiB);
  std::printf("difference: resident %+.1f MiB, peak %+.1f MiB\n", attacked.rssMiB - normal.rssMiB,
              attacked.peakMiB - normal.peakMiB);

  Write(CONFIG_FILE_DIR + LUMADECK, saved[0]);
  Write(CONFIG_FILE_DIR + FAVORITE, saved[1]);
  Write(CONFIG_FILE_DIR + QEL_THEME, saved[2]);
  for (const std::string& name : {big, huge, fifo}) {
    unlink(name.c_str());
  }
  for (int i = 0; i < kFavorites; ++i) {
    unlink((folder + "/icon" + std::to_string(i) + ".png").c_str());
  }
  rmdir(folder.c_str());
  // The shell is not deleted: the process ends right after the figures.
  gdk_threads_leave();
  return 0;
}
