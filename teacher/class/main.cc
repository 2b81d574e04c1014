// qel-teacher-class: the teacher's class window, for the teacher service of the same user.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "ClassWindow.h"
#include "ConsoleProtocol.h"
#include "QELWindowKit.h"
#include "TeacherConfig.h"
#include "TeacherLog.h"
#include "TeacherText.h"

int main(int argc, char**) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: qel-teacher-class\n");
    return 2;
  }
  QELFrame::UseDesktopTheme();
  // The suite's programs take no GTK options from their command line.
  gtk_init(nullptr, nullptr);
  Teacher::BindTeacherTexts();

  std::string error;
  const std::string folder = Teacher::ConsoleFolder(error);
  if (folder.empty()) {
    Teacher::LogFailure(error);
    QELFrame::RunMessageBox(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                            _("The class window cannot find your session's runtime folder "
                              "(XDG_RUNTIME_DIR), where your teacher service listens."));
    return 1;
  }
  // No service answers: start the user's own from the settings the administrator left.
  const TeacherClass::ServiceStart start{QEL_ROOT "/usr/bin/qel-teacherd",
                                         Teacher::DefaultSettingsFile()};
  auto window = std::make_unique<TeacherClass::ClassWindow>(Teacher::ConsoleSocket(folder), &start);
  g_signal_connect(window->window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // At logout the session ends its programs with SIGTERM or SIGHUP: close the normal way.
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    g_unix_signal_add(
        signal,
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }
  window->Show();
  gtk_main();
  window.reset();
  return 0;
}
