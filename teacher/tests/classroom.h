// A load generator for the teacher's side: N real student links (TCP over loopback, TLS checked
// against the school's authority, D-Bus peer to peer over it, Hello) to a teacher service, each
// answering the teacher as a student machine does. The links run in a thread of their own with
// its own main context, so a window or a benchmark in the calling thread measures its own work,
// not the students'. Every method may be called from any thread.
//
//   Classroom room(caDir + "/ca.pem", "Ms Rowan", port);
//   room.Join(Classroom::Pupils(28));                  // S000..S027, "Pupil 000".., lab-000..
//   waitUntil([&] { return room.Joined() == 28; });
//   room.Locked("S004"); room.Leave("S004"); room.SetAnswer("S005", Classroom::Answer::Refuse);
#pragma once

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

namespace TeacherTest {

class Classroom {
 public:
  struct Pupil {
    std::string id;
    std::string name;
    std::string host;
  };
  // How a student answers the teacher's requests.
  enum class Answer { Confirm, Refuse, Ignore };

  // maxSettingUp: links being set up at once (1: one after another).
  Classroom(const std::string& caFile, const std::string& teacherName, guint16 port,
            size_t maxSettingUp = 32);
  // Closes every link and ends the thread.
  ~Classroom();
  Classroom(const Classroom&) = delete;
  Classroom& operator=(const Classroom&) = delete;

  // count pupils: IDs S000.., names "Pupil 000".., hosts lab-000.., from first on.
  static std::vector<Pupil> Pupils(size_t count, size_t first = 0);

  // Starts linking these pupils (an ID already in the room is left out); returns at once.
  void Join(const std::vector<Pupil>& pupils);
  // Students admitted by the teacher and still linked; those whose link failed or was refused.
  size_t Joined() const;
  size_t Failed() const;
  bool IsJoined(const std::string& id) const;
  // Whether the teacher ended the student's link (EndLink, or the link closed from its side).
  bool Ended(const std::string& id) const;

  // The student's lock state as the teacher set it, and how many are locked.
  bool Locked(const std::string& id) const;
  size_t LockedCount() const;
  // The messages the student was sent, and the settings files (SetTabNavPolicy,
  // SetSchedulePolicy), in order.
  std::vector<std::string> Messages(const std::string& id) const;
  std::vector<std::string> Settings(const std::string& id) const;

  void SetAnswer(const std::string& id, Answer answer);
  // The student's machine goes away: its link closes without a word.
  void Leave(const std::string& id);

  // Monotonic times (g_get_monotonic_time) of each admitted student: from starting its connection
  // to the teacher's answer to Hello; and when it was first locked (0: never).
  std::vector<gint64> JoinTimes() const;
  std::vector<gint64> LockTimes() const;

  struct State;

 private:
  std::shared_ptr<State> m_pState;
};

}  // namespace TeacherTest
