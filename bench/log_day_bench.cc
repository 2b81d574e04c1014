// Log benchmark: how much of a school day the shell's log keeps. Runs the real shell window with
// the build's staged root:
// school days of 300 rebuilds and 100 application starts, each through the same code as in the
// running shell, and prints the bytes each writes, what the log holds on disk after each day, and
// whether the first day's first line is still there. Uses the demo Lumadeck.xml and puts back
// the one in the staged folder. Needs an X display (run it inside
// scripts/session).
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ApplicationInfo.h"
#include "LibQELDataCommon.h"
#include "LumadeckWindow.h"
#include "QELLog.h"

using namespace LibQELData;

namespace {

const int kRebuilds = 300;
const int kStarts = 100;
const int kGenerations = 20;

long long SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

std::string Generation(const std::string& log, int n) {
  return log + "." + std::to_string(n) + ".gz";
}

// Bytes written to the log by what, counted on a fresh file so no rotation falls in between.
long long Written(const std::string& log, const std::function<void()>& what) {
  const long long before = SizeOf(log);
  what();
  return SizeOf(log) - before;
}

// Reads the output rather than the exit status: the shell's program start leaves no zombies, so
// a child's status is not there to collect.
bool LogHolds(const std::string& log, const std::string& text) {
  std::string command = "{ cat '" + log + "'";
  for (int n = 1; n <= kGenerations; ++n) {
    command += "; zcat '" + Generation(log, n) + "' 2>/dev/null";
  }
  command += "; } | grep -cF -- '" + text + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return false;
  }
  int count = 0;
  const bool read = std::fscanf(pipe, "%d", &count) == 1;
  pclose(pipe);
  return read && count > 0;
}

void Drain() {
  while (gtk_events_pending()) {
    gtk_main_iteration();
  }
}

std::string ReadAll(const std::string& path, bool& present) {
  std::ifstream in(path);
  present = static_cast<bool>(in);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

struct OnDisk {
  long long current = 0;
  long long old = 0;
  int generations = 0;
};

OnDisk Measure(const std::string& log) {
  OnDisk disk;
  disk.current = SizeOf(log);
  for (int n = 1; n <= kGenerations; ++n) {
    const long long size = SizeOf(Generation(log, n));
    if (size > 0) {
      ++disk.generations;
    }
    disk.old += size;
  }
  return disk;
}

}  // namespace

// log_day_bench [DAYS]: DAYS school days one after the other (default 3).
int main(int argc, char** argv) {
  const int days = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "log_day_bench needs an X display (run it inside scripts/session)\n");
    return 1;
  }
  // The demo settings as this build configured them, put back afterwards.
  bool hadLumadeck = false;
  const std::string saved = ReadAll(CONFIG_FILE_DIR + LUMADECK, hadLumadeck);
  bool present = false;
  WriteAll(CONFIG_FILE_DIR + LUMADECK, ReadAll(DEMO_SETTINGS_DIR "/Lumadeck.xml", present));

  const std::string log = CQELLog::GetLogFilePath();
  std::remove(log.c_str());
  for (int n = 1; n <= kGenerations; ++n) {
    std::remove(Generation(log, n).c_str());
  }
  {
    LumadeckWindow shell;
    shell.CreateTopLevelWindow();
    gtk_widget_show(shell.GetWindow());
    shell.InitGtkWidget();
    Drain();
    CApplicationInfo app;
    app.SetName("true");
    app.SetPath("/bin/true");
    const std::string first = "log_day_bench: the first day begins";
    CQELLog::WriteLine(first, QEL_LOG_TRACE, "", false);

    const long long perRebuild = Written(log, [&] { shell.ReInitGtkWidget(); Drain(); });
    const long long perStart =
        Written(log, [&] { LumadeckWindow::TabNaviButtonClicked(nullptr, &app); });
    const long long day = perRebuild * kRebuilds + perStart * kStarts;
    std::printf("log: %s\n", log.c_str());
    std::printf("bytes per rebuild: %lld, per application start: %lld\n", perRebuild, perStart);
    std::printf("a school day (%d rebuilds, %d starts) writes %lld bytes\n", kRebuilds, kStarts,
                day);
    for (int d = 1; d <= days; ++d) {
      for (int i = d == 1 ? 1 : 0; i < kRebuilds; ++i) {
        shell.ReInitGtkWidget();
        Drain();
        if (i < kStarts) {
          LumadeckWindow::TabNaviButtonClicked(nullptr, &app);
        }
      }
      const OnDisk disk = Measure(log);
      std::printf("after day %d: %lld bytes current + %lld bytes in %d .gz; first day's first "
                  "line %s\n",
                  d, disk.current, disk.old, disk.generations,
                  LogHolds(log, first) ? "kept" : "gone");
    }
  }
  if (hadLumadeck) {
    WriteAll(CONFIG_FILE_DIR + LUMADECK, saved);
  } else {
    std::remove((CONFIG_FILE_DIR + LUMADECK).c_str());
  }
  return 0;
}
