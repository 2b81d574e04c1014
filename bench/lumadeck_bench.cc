// Shell benchmark: the shell against the toolkit's floor, each in a process of its own.
//
// The floor is lumadeck_floor, a bare GTK program that makes the same widget tree for the same
// settings (lumadeck_bench_tree.h) and shows the first page. Times come from child processes
// of this program that run the shell's window code alone (a first build in a fresh process,
// then a click on never-shown tabs and rebuilds of each kind) and from the floor's own timing
// run. Memory comes from the real Lumadeck program, started from the staged installation with
// the staged daemon on a bus set up like the system bus, rebuilt through the daemon's
// notifications (each rebuild changes everything), against a separate floor process.
//
// Writes Lumadeck.xml, Favorite.xml, QELTheme.xml and StudentInfo.xml into the staged
// configuration folder and moves the staged Tutorseek aside while the shell runs; puts back what
// was there. Run it as root inside scripts/session.
//
//   lumadeck_bench [--timing-only] [--runs N] [--rebuilds N]
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LibQELDataCommon.h"
#include "LumadeckWindow.h"
#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "daemon_control.h"
#include "gtk_timing.h"
#include "ipc_daemon.h"
#include "lumadeck_bench_tree.h"
#include "private_bus.h"
#include "qel_test_util.h"

using namespace LibQELData;
using DaemonControl::Emit;
using GtkTiming::Drain;
using GtkTiming::Median;
using GtkTiming::Millis;
using LumadeckBenchTree::Tree;
using QelTest::StudentDaemonNameHasOwner;

namespace {

// The Blue theme's own page background, as the shell finds it with no picture chosen.
const std::string kBackground = QEL_RESOURCE_THEME_PATH + "Blue/" + LUMADECK_DEFAULT_RIGHTSIDES_GROUND;

std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

void WriteSettings(const Tree& tree) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lumadeck>\n";
  for (const LumadeckBenchTree::Category& c : tree.categories) {
    xml += "<Category Name=\"" + Xml(c.name) + "\" CategoryIcon=\"" + Xml(c.icon) + "\">\n";
    for (const LumadeckBenchTree::App& a : c.apps) {
      xml += "<Application Name=\"" + Xml(a.name) + "\" Path=\"" + Xml(a.path) +
             "\" CustomIcon=\"" + Xml(a.icon) + "\" Enable=\"1\"/>\n";
    }
    xml += "</Category>\n";
  }
  QelTest::WriteFile(CONFIG_FILE_DIR + LUMADECK, xml + "</Lumadeck>\n");
  std::string fav = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Favorite>\n";
  for (const LumadeckBenchTree::App& a : tree.favorites) {
    fav += "<Application Name=\"" + Xml(a.name) + "\" Path=\"" + Xml(a.path) + "\" CustomIcon=\"" +
           Xml(a.icon) + "\"/>\n";
  }
  QelTest::WriteFile(CONFIG_FILE_DIR + FAVORITE, fav + "</Favorite>\n");
}

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

// "key value" lines of a child's output.
std::map<std::string, double> Figures(const std::string& out) {
  std::map<std::string, double> figures;
  std::istringstream lines(out);
  std::string key;
  double value;
  while (lines >> key >> value) {
    figures[key] = value;
  }
  return figures;
}

// The child that times the shell's window code in a process of its own: the first build, a
// click on never-shown tabs, then one rebuild of each kind (the settings written before each).
int TimeShell(const std::string& iconDir) {
  using LumadeckBenchTree::Every;
  LumadeckWindow shell;
  shell.CreateTopLevelWindow();
  gtk_widget_show(shell.GetWindow());
  Drain();
  std::printf("init %.3f\n", Millis([&] { shell.InitGtkWidget(); }));
  std::vector<double> clicks;
  for (int page = 1; page <= 9; ++page) {
    clicks.push_back(Millis([&] { gtk_button_clicked(shell.GetControl().GetButton(page)); }));
  }
  std::printf("click %.3f\n", Median(clicks));
  gtk_button_clicked(shell.GetControl().GetButton(0));
  Drain();

  auto rebuild = [&](const char* key, const Tree& tree) {
    WriteSettings(tree);
    std::printf("%s %.3f\n", key, Millis([&] { shell.ReInitGtkWidget(); }));
  };
  std::vector<bool> oneCategory = Every(false);
  oneCategory[5] = true;
  rebuild("rebuild_same", LumadeckBenchTree::Make(iconDir));
  rebuild("rebuild_all", LumadeckBenchTree::Make(iconDir, Every(true), true));
  rebuild("rebuild_all", LumadeckBenchTree::Make(iconDir));
  rebuild("rebuild_favorites", LumadeckBenchTree::Make(iconDir, {}, true));
  rebuild("rebuild_category", LumadeckBenchTree::Make(iconDir, oneCategory, true));
  return 0;
}

// The shell's log as another process of the same user reads it: counts a line's occurrences
// from the watch's start, following the file when the log rotates (a new file at the path).
class LogTail {
 public:
  LogTail() {
    const std::string own = CQELLog::GetLogFilePath();
    m_path = own.substr(0, own.rfind('/') + 1) + QEL_BIN_LUMADECK + "." +
             std::to_string(geteuid()) + ".log";
    struct stat st{};
    if (stat(m_path.c_str(), &st) == 0) {
      m_inode = st.st_ino;
      m_offset = st.st_size;
    }
  }
  // Occurrences of text in the lines written since the last call.
  int Count(const std::string& text) {
    struct stat st{};
    if (stat(m_path.c_str(), &st) != 0) {
      return 0;
    }
    // Rotated: the old file's last lines were written before the rotation, never after it.
    if (st.st_ino != m_inode || st.st_size < static_cast<off_t>(m_offset)) {
      m_inode = st.st_ino;
      m_offset = 0;
      m_partial.clear();
    }
    std::ifstream in(m_path);
    in.seekg(static_cast<std::streamoff>(m_offset));
    std::stringstream s;
    s << in.rdbuf();
    const std::string chunk = m_partial + s.str();
    m_offset += chunk.size() - m_partial.size();
    const size_t lastNewline = chunk.rfind('\n');
    const std::string whole = lastNewline == std::string::npos ? "" : chunk.substr(0, lastNewline);
    m_partial = lastNewline == std::string::npos ? chunk : chunk.substr(lastNewline + 1);
    int count = 0;
    for (size_t at = whole.find(text); at != std::string::npos; at = whole.find(text, at + 1)) {
      ++count;
    }
    return count;
  }

 private:
  std::string m_path;
  ino_t m_inode = 0;
  size_t m_offset = 0;
  std::string m_partial;
};

// Resident memory once it has stopped moving (two equal samples 250 ms apart, 5 s at most).
long SettledKiB(pid_t pid) {
  long last = ResidentKiB(pid);
  for (int i = 0; i < 20; ++i) {
    g_usleep(250 * 1000);
    const long now = ResidentKiB(pid);
    if (now == last) {
      break;
    }
    last = now;
  }
  return last;
}

struct ShellMemory {
  bool measured = false;
  long start = 0;
  std::vector<std::pair<int, long>> after;  // rebuilds done, KiB
};

// The real Lumadeck process: started with the daemon, shown, then rebuilt through the daemon's
// notifications, each one after the previous rebuild has ended, the settings alternating
// between two variants that differ in everything shown.
ShellMemory MeasureShell(const std::string& iconDir, int rebuilds) {
  ShellMemory result;
  QelTest::PrivateBus studentBus;
  if (!studentBus.StartAsStudentBus()) {
    std::printf("  (the real shell's memory needs root and the staged daemon: not measured)\n");
    return result;
  }
  GDBusConnection* bus = g_bus_get_sync(QELStudentProtocol::STUDENT_BUS_TYPE, nullptr, nullptr);
  if (bus == nullptr) {
    return result;
  }
  const std::string configDir = QelTest::MakeTempDir("lumadeck-bench-daemon");
  QelTest::ChildProcess daemon(
      {QEL_ROOT "/usr/sbin/qel-studentd", "--config-dir", configDir + "/"});
  for (int i = 0; i < 200 && !StudentDaemonNameHasOwner(bus); ++i) {
    g_usleep(50 * 1000);
  }

  const std::string tutorseek = QEL_BIN_PATH + QEL_BIN_TUTORSEEK;
  const std::string aside = tutorseek + ".aside-for-bench";
  const bool moved = rename(tutorseek.c_str(), aside.c_str()) == 0;
  {
    LogTail log;
    QelTest::ChildProcess shell({QEL_BIN_PATH + QEL_BIN_LUMADECK});
    const bool shown = QelTest::WaitUntil(
        [&] { return log.Count("LumadeckWindow::LumadeckWindowShow <<End") > 0; },
        QelTest::Millis(60000));
    if (shown && StudentDaemonNameHasOwner(bus)) {
      result.start = SettledKiB(shell.pid());
      result.measured = true;
      const std::string done = "LumadeckWindow::NotifyTabNavPolicyChanged <<End";
      int i = 1;
      for (; i <= rebuilds && result.measured; ++i) {
        WriteSettings(i % 2 ? LumadeckBenchTree::Make(iconDir, LumadeckBenchTree::Every(true), true)
                            : LumadeckBenchTree::Make(iconDir));
        // A notice the daemon did not answer in time is sent again.
        result.measured = false;
        for (int attempt = 0; attempt < 6 && !result.measured; ++attempt) {
          Emit(bus, "EmitTabNavPolicyChanged", g_variant_new("()"));
          result.measured = QelTest::WaitUntil([&] { return log.Count(done) > 0; },
                                               QelTest::Millis(10000));
        }
        if (i == 1 || i == 100 || i == rebuilds) {
          result.after.push_back({i, SettledKiB(shell.pid())});
        }
      }
      if (!result.measured) {
        std::printf("  (no end of rebuild %d in the shell's log within a minute; the shell %s)\n",
                    i - 1, shell.Running() ? "still runs" : "has ended");
      }
    } else {
      std::printf("  (the real shell did not show its window within a minute)\n");
    }
    shell.Kill(SIGTERM);
    shell.Wait(QelTest::Millis(10000));
  }
  if (moved) {
    rename(aside.c_str(), tutorseek.c_str());
  }
  daemon.Kill(SIGTERM);
  daemon.Wait();
  QelTest::RemovePath(configDir);
  g_object_unref(bus);
  return result;
}

struct SavedFile {
  std::string path, content;
  bool present = false;
  explicit SavedFile(const std::string& p) : path(p) {
    present = QelTest::FileExists(p);
    content = QelTest::ReadFile(p);
  }
  ~SavedFile() {
    if (present) {
      QelTest::WriteFile(path, content);
    } else {
      QelTest::RemovePath(path);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool timingOnly = false;
  int runs = 7, rebuilds = 1000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--time-shell" && i + 1 < argc) {
      if (!gtk_init_check(nullptr, nullptr)) {
        return 1;
      }
      return TimeShell(argv[i + 1]);
    }
    if (arg == "--timing-only") {
      timingOnly = true;
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--rebuilds" && i + 1 < argc) {
      rebuilds = std::max(1, std::atoi(argv[++i]));
    }
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "lumadeck_bench needs an X display (run it inside scripts/session)\n");
    return 1;
  }
  if (!QelTest::FileExists(kBackground)) {
    std::fprintf(stderr, "lumadeck_bench: no page background at %s (stage first)\n",
                 kBackground.c_str());
    return 1;
  }
  const std::string self = g_file_read_link("/proc/self/exe", nullptr);
  const std::string floorProgram = self.substr(0, self.rfind('/') + 1) + "lumadeck_floor";
  QelTest::MakeDirs(CONFIG_FILE_DIR);
  SavedFile savedLumadeck(CONFIG_FILE_DIR + LUMADECK), savedFavorite(CONFIG_FILE_DIR + FAVORITE),
      savedTheme(CONFIG_FILE_DIR + QEL_THEME), savedStudent(CONFIG_FILE_DIR + STUDENT_INFO);
  QelTest::WriteFile(CONFIG_FILE_DIR + QEL_THEME,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QELTheme><ImagePath>" +
                         Xml(kBackground) +
                         "</ImagePath><FontName>Sans</FontName><FontSize>10</FontSize>"
                         "<ThemeList><Theme ThemeName=\"Blue\" IsCurrentTheme=\"1\"/></ThemeList>"
                         "</QELTheme>\n");
  QelTest::WriteFile(CONFIG_FILE_DIR + STUDENT_INFO,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StudentInfo><StudentID>S-1"
                     "</StudentID><StudentName>Ada</StudentName></StudentInfo>\n");
  const std::string iconDir = QelTest::MakeTempDir("lumadeck-bench");
  for (int i = 0; i < LumadeckBenchTree::kDistinctIcons; ++i) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 48, 48);
    gdk_pixbuf_fill(pixbuf, 0x10203000u + i * 0x050301u);
    gdk_pixbuf_save(pixbuf, LumadeckBenchTree::IconFile(iconDir, i).c_str(), "png", nullptr, NULL);
    g_object_unref(pixbuf);
  }
  const std::vector<std::string> floorArgs = {floorProgram, iconDir, QEL_IMAGE_APP_DEFAULT_ICON,
                                              LUMADECK_TAB_FAVORITE, kBackground};

  std::map<std::string, std::vector<double>> shellTimes, floorTimes;
  for (int run = 0; run < runs; ++run) {
    WriteSettings(LumadeckBenchTree::Make(iconDir));
    const QelTest::CommandResult shell = QelTest::RunCommand({self, "--time-shell", iconDir});
    for (const auto& [key, value] : Figures(shell.out)) {
      shellTimes[key].push_back(value);
    }
    std::vector<std::string> args = floorArgs;
    args.push_back("time");
    const QelTest::CommandResult bare = QelTest::RunCommand(args);
    for (const auto& [key, value] : Figures(bare.out)) {
      floorTimes[key].push_back(value);
    }
    if (shell.status != 0 || bare.status != 0) {
      std::fprintf(stderr, "a timing run failed:\n%s%s", shell.err.c_str(), bare.err.c_str());
      return 1;
    }
  }
  WriteSettings(LumadeckBenchTree::Make(iconDir));

  const double floorBuild = Median(floorTimes["build"]);
  auto row = [&](const char* what, double shell, double floor) {
    std::printf("  %-44s %8.1f ms  floor %8.1f ms  ratio %.2f\n", what, shell, floor,
                shell / floor);
  };
  std::printf("Lumadeck, %d categories x %d applications and %d favorites, against a bare GTK "
              "program showing the same first page (medians of %d runs, each in a fresh "
              "process)\n",
              LumadeckBenchTree::kCategories, LumadeckBenchTree::kAppsPerCategory,
              LumadeckBenchTree::kFavorites, runs);
  row("first build", Median(shellTimes["init"]), floorBuild);
  row("rebuild, everything changed", Median(shellTimes["rebuild_all"]), floorBuild);
  row("rebuild, one category (and favorites) changed", Median(shellTimes["rebuild_category"]),
      floorBuild);
  row("rebuild, favorites changed", Median(shellTimes["rebuild_favorites"]), floorBuild);
  row("rebuild, nothing changed", Median(shellTimes["rebuild_same"]), floorBuild);
  row("tab click to a page of 100 drawn", Median(shellTimes["click"]),
      Median(floorTimes["click"]));
  std::fflush(stdout);
  if (timingOnly) {
    QelTest::RemovePath(iconDir);
    return 0;
  }

  std::printf("Resident memory: the real shell process against a separate bare process showing "
              "the same first page (rebuilds change everything shown)\n");
  std::fflush(stdout);
  std::vector<std::string> args = floorArgs;
  args.push_back("memory");
  args.push_back(std::to_string(rebuilds));
  const std::map<std::string, double> bare = Figures(QelTest::RunCommand(args).out);
  const double bareStart = bare.count("rss_start") ? bare.at("rss_start") : 0;
  const ShellMemory shell = MeasureShell(iconDir, rebuilds);
  if (shell.measured && bareStart > 0) {
    std::printf("  %-44s %8.1f MB  floor %8.1f MB  ratio %.2f\n", "at start", shell.start / 1024.0,
                bareStart / 1024.0, shell.start / bareStart);
    for (const auto& [done, kib] : shell.after) {
      const std::string what = "after " + std::to_string(done) + " rebuilds";
      std::printf("  %-44s %8.1f MB  floor %8.1f MB  ratio %.2f\n", what.c_str(), kib / 1024.0,
                  bareStart / 1024.0, kib / bareStart);
    }
  }
  if (bare.count("rss_after")) {
    std::printf("  (the bare process after %d rebuilds of its own tree: %.1f MB)\n", rebuilds,
                bare.at("rss_after") / 1024.0);
  }
  QelTest::RemovePath(iconDir);
  return 0;
}
