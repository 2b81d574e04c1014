// What the shell's tests share: settings files written into the staged configuration folder,
// icon files of known colours, stand-ins for the programs the shell starts, and a fixture that
// builds a real shell window.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "LumadeckWindow.h"
#include "ipc_daemon.h"

namespace LumadeckTest {

struct App {
  std::string name;
  std::string path;
  std::string icon;
  int enable = 1;
};

struct Category {
  std::string name;
  std::string icon;
  std::vector<App> apps;
};

void WriteLumadeckXml(const std::vector<Category>& categories);
void WriteFavoriteXml(const std::vector<App>& favorites);
void WriteStudentInfoXml(const std::string& id, const std::string& name);
void WriteLockScheduleXml(bool locked);
// QELTheme.xml with this page background picture and the Blue theme current.
void WriteThemeXml(const std::string& imagePath);
// A small PNG of one colour.
void WriteIcon(const std::string& path, guint32 rgb, int size = 8);

// Colour and size of an image as shown: (width << 32 | height << 24 | centre RGB), 0 for none.
guint64 SignatureOfImage(GtkWidget* image);
guint64 SignatureOfFile(const std::string& path);
// The file as the shell shows it: fitted into size x size, its shape kept.
guint64 SignatureOfFileAt(const std::string& path, int size);

// Replaces a staged program of the suite (QEL_BIN_PATH + name) for one test and restores the
// installed one afterwards. Without a script the program is simply absent.
class StagedProgram {
 public:
  explicit StagedProgram(const std::string& name);
  ~StagedProgram();
  StagedProgram(const StagedProgram&) = delete;
  StagedProgram& operator=(const StagedProgram&) = delete;

  // Installs a shell script in its place that appends its name to a record file, then runs
  // extra (shell commands).
  void InstallRecorder(const std::string& extra = "");
  // How many times the recorder ran.
  int Runs() const;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  std::string m_aside;
  std::string m_record;
  bool m_hadInstalled = false;
};

// Tab buttons and application buttons as the student sees them.
std::string LabelOf(GtkWidget* widget);
GtkWidget* ImageOf(GtkWidget* widget);
struct Placed {
  std::string label;
  guint column;
  guint row;
  GtkWidget* button;
};
std::vector<Placed> ApplicationButtons(LumadeckWindow& shell, int page);
std::vector<std::string> TabLabels(LumadeckWindow& shell);
// The grids of application buttons, page by page (a Favorites page without its file has none).
std::vector<GtkWidget*> PageGrids(LumadeckWindow& shell);

// A shell window built for each test, with Tutorseek and Pupilcard kept from running at start
// unless a test installs stand-ins, complete student information and no settings files.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Constructs the window and runs LumadeckWindowInit with the GDK lock held, as the program
  // does.
  LumadeckWindow& MakeShell();
  // Deletes the window as LumadeckAppRelease does: close, then delete without the GDK lock.
  void DeleteShell();
  std::string Icon(const std::string& name, guint32 rgb);
  // The real daemon stand-in on the private bus, stopped after the shell in TearDown.
  bool StartDaemon();
  bool WaitForClients(size_t count);
  QelTest::CommandResult Control(const std::vector<std::string>& args);

  std::string m_iconDir;
  std::unique_ptr<StagedProgram> m_tutorseek;
  std::unique_ptr<StagedProgram> m_pupilcard;
  std::unique_ptr<LumadeckWindow> m_shell;
  std::unique_ptr<QelTest::StudentDaemonProcess> m_daemon;
};

// Balloons as the notification server received them (the dbusmock notification daemon).
struct Balloon {
  std::string summary;
  std::string body;
};
void ClearBalloons();
std::vector<Balloon> Balloons();

}  // namespace LumadeckTest
