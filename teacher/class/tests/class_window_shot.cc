// Makes the README's picture of the class window: a real qel-teacherd, 28 students from the
// Classroom load generator, three of whom do not answer, and the window after "Lock all".
//
//   scripts/session build/teacher/class/tests/teacher_class_shot doc/teacher-class.png
//   LANGUAGE=de scripts/session build/teacher/class/tests/teacher_class_shot /tmp/de.png
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "ClassWindow.h"
#include "classroom.h"
#include "teacher_process.h"
#include "TeacherText.h"

using TeacherTest::Classroom;

namespace {

// Pumps the default main context until the predicate holds or the time runs out, whichever comes
// first. The predicate is checked before each pass, so one that already holds returns at once
// without pumping.
void Turn(
    gint64 microseconds, const std::function<bool()>& until = [] { return false; }) {
  const gint64 end = g_get_monotonic_time() + microseconds;
  while (!until() && g_get_monotonic_time() < end) {
    // With may_block FALSE this call never waits, and it returns FALSE when nothing was
    // dispatched. The 1 ms sleep in that case keeps the loop from spinning at full speed while the
    // timers run down.
    if (!g_main_context_iteration(nullptr, FALSE)) {
      g_usleep(1000);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: teacher_class_shot OUTPUT.png\n");
    return 2;
  }
  TeacherTest::TeacherProcess teacher;
  std::string error;
  // The teacher service must be running before the window is made, because the window is given its
  // console socket.
  if (!teacher.Start(QEL_TEACHERD, "Ms Rowan", error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  gtk_init(nullptr, nullptr);
  Teacher::BindTeacherTexts();
  auto window = std::make_unique<TeacherClass::ClassWindow>(teacher.ConsoleSocket());
  window->Show();
  const char* names[] = {"Anna Berg",   "Ben Ott",     "Clara Jung",   "David Roth", "Emma Falk",
                         "Finn Haas",   "Greta Vogel", "Hannah Lenz",  "Ida Brandt", "Jonas Keller",
                         "Karl Stein",  "Lena Wolf",   "Lukas Ries",   "Mia Kranz",  "Noah Weber",
                         "Olivia Hahn", "Paul Schulz", "Quentin Marx", "Rosa Engel", "Sophie Kuhn",
                         "Tim Becker",  "Ute Seidel",  "Valentin Fox", "Wanda Graf", "Xaver Moll",
                         "Yara Busch",  "Zoe Ward",    "Elias Frank"};
  std::vector<Classroom::Pupil> pupils;
  // The 28 here matches the names array. IDs step by 7 from S1201 (i=0) to S1390 (i=27), and hosts
  // run from lab-01 to lab-28.
  for (size_t i = 0; i < 28; ++i) {
    char id[16], host[16];
    std::snprintf(id, sizeof id, "S%04zu", 1201 + i * 7);
    std::snprintf(host, sizeof host, "lab-%02zu", i + 1);
    pupils.push_back({id, names[i], host});
  }
  Classroom room(teacher.caFile(), "Ms Rowan", teacher.port());
  room.Join(pupils);
  // Waits up to 30 s for every pupil to reach Joined. The shot is still taken if some have not
  // joined by then.
  Turn(30 * G_USEC_PER_SEC, [&] { return room.Joined() == pupils.size(); });
  // Indexes 4, 11 and 20 are the three students whose calls are held unanswered. They are set
  // before the lock, so the lock calls to them get no reply.
  for (size_t i : {4, 11, 20}) {
    room.SetAnswer(pupils[i].id, Classroom::Answer::Ignore);
  }
  // One second of pumping lets the window take in the joined class before the lock is sent.
  Turn(G_USEC_PER_SEC);
  window->Lock(true, false);
  // The three who never answer are given up after the link's call timeout.
  Turn(8 * G_USEC_PER_SEC);
  // Drawing is forced out and flushed to the X server, so the capture shows the final state rather
  // than a half-painted window.
  gdk_window_process_all_updates();
  gdk_flush();
  // GDK_WINDOW_XID works only on the X11 backend. The id is what the `import` command uses to pick
  // the window.
  const std::string xid = std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(window->window())));
  const std::string command = "import -window " + xid + " '" + argv[1] + "'";
  // Any non-zero status from the capture command becomes exit code 1.
  const int status = std::system(command.c_str());

  // The window is destroyed here, while the Classroom and the teacher process still exist. Without
  // this, locals are destroyed in reverse order and the Classroom would go first.
  window.reset();
  return status == 0 ? 0 : 1;
}
