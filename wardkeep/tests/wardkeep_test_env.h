// What Wardkeep's in-process tests share: the staged settings a test starts from, the main window
// against the real daemon, and answers to the folder chooser and the library's dialogs.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "WardkeepWindow.h"
#include "gui_util.h"
#include "ipc_daemon.h"

namespace WardkeepTest {

// The staged settings files the window reads and the daemon stores.
std::string Stored(const std::string& name);
void WriteLockSchedule(bool locked);
void WriteStudentInfo(const std::string& id, const std::string& name);
// A schedule object read back from the stored file.
struct Schedule {
  int autoLock = -1, lockStatus = -1, manualLock = -1, manualLockOption = -1;
};
Schedule StoredSchedule();

// How the administrator names the folder in the chooser.
enum class FolderChoice {
  Browse,  // goes into the folder and presses the accept button
  Type,    // types its path into Location (Ctrl+L) through the X server and presses Enter
};

// While it lives, answers the folder chooser: chooses folder as how says, or presses Cancel when
// folder is empty. Records the titles it saw and the folder the chooser opened on.
class FolderChooserAnswerer {
 public:
  explicit FolderChooserAnswerer(const std::string& folder, FolderChoice how = FolderChoice::Browse);
  ~FolderChooserAnswerer();
  const std::vector<std::string>& Titles() const { return m_titles; }
  const std::vector<std::string>& WmNames() const { return m_wmNames; }
  const std::vector<std::string>& OpenedOn() const { return m_openedOn; }

 private:
  static gboolean TickStatic(gpointer self);
  void Tick();
  bool Choose(GtkWidget* chooser);
  std::string m_folder;
  FolderChoice m_how;
  std::vector<std::string> m_openedOn;
  guint m_source;
  std::vector<std::string> m_titles;
  std::vector<std::string> m_wmNames;
};

// The label text of a widget that is a GtkLabel.
std::string LabelText(GtkWidget* label);
// The menu item below window's menu bar whose label reads text, or null.
GtkWidget* FindMenuItem(GtkWidget* window, const std::string& text);

// A fixture with the daemon on a bus like the system bus, storing into the staged settings folder.
class WardkeepFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the daemon (once the test has stored its settings), then builds and shows the main
  // window.
  void Open();
  // Deleting the window joins the IPC library's thread, which may wait for the GDK lock.
  void Release();
  // Presses a button of the main window, as a click does.
  void Click(const std::string& label);
  // Activates a menu item of the main window, as choosing it does.
  void Choose(const std::string& item);
  GtkWidget* Button(const std::string& label);
  GtkWidget* Window() { return m_window->GetWindow(); }

  QelTest::StudentDaemonProcess m_daemon;
  std::unique_ptr<Wardkit::WardkeepWindow> m_window;
  std::string m_dir;  // a scratch folder of the test
};

}  // namespace WardkeepTest
