// Kill during save: settings files stay whole when the writer dies at any moment.
//
// Library: a child process saves StudentInfo.xml over and over, alternating two contents, and is
// killed (SIGKILL) after a random time; the file must then read back as one of the two.
// Daemon: the staged daemon stores Lumadeck.xml for a client that saves over and over, and is
// killed after a random time, then started again; the file must read back as one of the two, and
// the temporary files of the killed saves must be gone once the daemon has started again.
// The library's writer leaves its temporary files (it cannot know it was killed); the daemon
// removes its own when it starts.
// Prints trials, corrupt files and leftover temporary files (targets: 0 and 0). The daemon runs
// as root on a bus set up like the system bus (the stock policy and the installed policy file), so
// run it as root.
//
//   kill_save_trial [TRIALS]
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <gio/gio.h>

#include "IPCStudentAPI.h"
#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "ipc_daemon.h"
#include "private_bus.h"

using namespace LibQELData;

namespace {

std::string StudentText(char c) {
  CStudentInfoData info;
  info.SetStudentID(std::string(1000, c));
  info.SetStudentName(std::string(2000, c));
  std::string text;
  info.Save2String(text);
  return text;
}

std::string TabNavText(const std::string& name) {
  CLumadeckData data;
  for (int i = 0; i < 40; ++i) {
    auto* category = new CCategory();
    category->SetName(name + std::to_string(i));
    for (int a = 0; a < 20; ++a) {
      auto* app = new CApplicationInfo();
      app->SetName(name + " app " + std::to_string(a));
      app->SetPath("/usr/bin/app" + std::to_string(a));
      app->SetEnable(1);
      category->GetPApplicationInfoList()->push_back(app);
    }
    data.GetPCategoryInfoList()->push_back(category);
  }
  std::string text;
  data.Save2String(text);
  return text;
}

// Missing is fine (killed before the first save); anything else must be one of the two.
template <typename Data>
bool Whole(const std::string& path, const std::string& a, const std::string& b) {
  if (access(path.c_str(), F_OK) != 0) {
    return true;
  }
  Data data;
  std::string text;
  return data.LoadFromFile(path) == 0 && data.Save2String(text) == 0 && (text == a || text == b);
}

std::set<std::string> TemporaryNames(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return names;
  }
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name[0] == '.' && name != "." && name != "..") {
      names.insert(name);
    }
  }
  closedir(d);
  return names;
}

int Temporaries(const std::string& dir) { return static_cast<int>(TemporaryNames(dir).size()); }

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 300;
  std::mt19937 random(12345);
  char pattern[] = "/tmp/kill-save-XXXXXX";
  const std::string dir = std::string(mkdtemp(pattern)) + "/";

  // The library's writer.
  const std::string a = StudentText('a');
  const std::string b = StudentText('b');
  const std::string studentPath = dir + STUDENT_INFO;
  int corrupt = 0;
  for (int t = 0; t < trials; ++t) {
    pid_t child = fork();
    if (child == 0) {
      CStudentInfoData info;
      for (int i = 0;; ++i) {
        info.LoadFromString(i % 2 ? a : b);
        info.Save2File(studentPath);
      }
    }
    usleep(std::uniform_int_distribution<int>(0, 20000)(random));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    corrupt += !Whole<CStudentInfoData>(studentPath, a, b);
  }
  std::printf("Kill during save\n");
  std::printf("  library writer: %d trials, %d corrupt files, %d temporary files left\n", trials,
              corrupt, Temporaries(dir));
  std::fflush(stdout);

  // The daemon.
  QelTest::PrivateBus studentBus;
  if (!studentBus.StartAsStudentBus()) {
    return 1;
  }
  GDBusConnection* bus = g_bus_get_sync(QELStudentProtocol::STUDENT_BUS_TYPE, nullptr, nullptr);
  if (bus == nullptr) {
    std::fprintf(stderr, "the daemon trial cannot reach its bus\n");
    return 1;
  }
  const std::string x = TabNavText("X");
  const std::string y = TabNavText("Y");
  const std::string daemon = QEL_ROOT "/usr/sbin/qel-studentd";
  std::atomic<bool> stop{false};
  std::atomic<int> stored{0};
  std::thread saver([&] {
    IPCAPI::IPCStudentAPI* api = nullptr;
    if (IPCAPI::InitializeQELLibrary(1, &api) != 0) {
      return;
    }
    for (int i = 0; !stop; ++i) {
      int result = -1;
      if (api->SaveLocalTabNavPolicy(i % 2 ? x : y, result) == 0 && result == 0) {
        ++stored;
      } else {
        g_usleep(1000);
      }
    }
    IPCAPI::UninitializeQELLibrary(api);
  });
  const std::string tabNavPath = dir + LUMADECK;
  int daemonCorrupt = 0;
  int leftAfterStart = 0;
  const gchar* args[] = {daemon.c_str(), "--config-dir", dir.c_str(), nullptr};
  int leftBehind = 0;
  for (int t = 0; t < trials; ++t) {
    // What the last kill left; a new save may make a fresh one once the daemon runs.
    const std::set<std::string> stale = TemporaryNames(dir);
    leftBehind += static_cast<int>(stale.size());
    GPid pid = 0;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(args), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                       nullptr, nullptr, &pid, nullptr)) {
      std::fprintf(stderr, "cannot start %s (build and stage first)\n", daemon.c_str());
      return 1;
    }
    while (!QelTest::StudentDaemonNameHasOwner(bus)) {
      g_usleep(2000);
    }
    // Started: the temporary files of the previous kill must be gone.
    for (const std::string& name : stale) {
      leftAfterStart += access((dir + name).c_str(), F_OK) == 0;
    }
    usleep(std::uniform_int_distribution<int>(0, 50000)(random));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    while (QelTest::StudentDaemonNameHasOwner(bus)) {
      g_usleep(2000);
    }
    daemonCorrupt += !Whole<CLumadeckData>(tabNavPath, x, y);
  }
  stop = true;
  saver.join();
  std::printf("  daemon: %d trials (%d saves stored), %d corrupt files, %d temporary files left "
              "by kills, %d of them still there after the next start\n",
              trials, stored.load(), daemonCorrupt, leftBehind, leftAfterStart);
  g_object_unref(bus);
  return corrupt + daemonCorrupt + leftAfterStart == 0 ? 0 : 1;
}
