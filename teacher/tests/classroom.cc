#include "classroom.h"

#include <gio/gio.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "LinkSetup.h"
#include "TeacherIdentity.h"
#include "TeacherLinkProtocol.h"

namespace TeacherTest {

namespace L = TeacherLink;

namespace {

// Waiting means queued and SettingUp means the connect, link or Hello is in flight. Joined means
// Hello was answered. Failed, Ended (the link closed) and Left (the pupil left or the classroom
// went) are final.
enum class Phase { Waiting, SettingUp, Joined, Failed, Ended, Left };

struct Student {
  Classroom::Pupil pupil;
  Phase phase = Phase::Waiting;
  // Marks a set-up still counted in settingUp. It is kept apart from phase because Leave can
  // change the phase while the set-up is in flight, and the slot must still be freed when the
  // set-up ends.
  bool inSetUp = false;
  Classroom::Answer answer = Classroom::Answer::Confirm;
  bool locked = false;
  // startedAt, joinedAt and lockedAt are monotonic microseconds, and 0 means it has not happened.
  gint64 startedAt = 0;
  gint64 joinedAt = 0;
  gint64 lockedAt = 0;
  std::vector<std::string> messages;
  std::vector<std::string> settings;
  // Worker thread only.
  GDBusConnection* connection = nullptr;
  GIOStream* tls = nullptr;
  // Each held invocation keeps a reference. Close answers every one with ERROR_REFUSED "gone".
  std::vector<GDBusMethodInvocation*> ignored;  // calls left unanswered until the link ends
};

}  // namespace

// Shared by the caller's thread and the worker; the worker holds a reference while it runs.
struct Classroom::State {
  std::string caFile;
  std::string teacher;
  guint16 port = 0;
  // The constructor always overwrites this default, and a 0 passed to it becomes 1.
  size_t maxSettingUp = 32;

  mutable std::mutex mutex;
  std::map<std::string, std::unique_ptr<Student>> students;  // guarded by mutex
  std::deque<std::string> queue;                             // worker: IDs not yet started
  size_t settingUp = 0;                                      // worker

  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GTlsDatabase* authority = nullptr;
  GDBusNodeInfo* introspection = nullptr;
  std::thread thread;

  // Runs work in the worker's context.
  void Post(std::function<void()> work) {
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  // Does not lock: every caller must already hold the mutex.
  Student* Find(const std::string& id) {
    auto it = students.find(id);
    return it == students.end() ? nullptr : it->second.get();
  }

  void StartMore();
  void Connected(const std::string& id, GSocketConnection* socket);
  void LinkReady(const std::string& id, GDBusConnection* connection, GIOStream* tls);
  void Finish(const std::string& id, Phase phase);
  void Close(Student& student, Phase phase);
  void Call(const std::string& id, const std::string& method, GVariant* params,
            GDBusMethodInvocation* invocation);
};

namespace {

// The state outlives every callback that runs: the worker is joined before it goes.
struct CallRef {
  Classroom::State* state;
  std::string id;
};

}  // namespace

// Runs on the worker thread, which has the worker context pushed, so the connect callback below
// also runs on the worker. IDs that are no longer Waiting, for example a pupil who left before its
// turn, are dropped. The mutex is held only while the record is marked, not across the async
// connect.
void Classroom::State::StartMore() {
  while (settingUp < maxSettingUp && !queue.empty()) {
    const std::string id = queue.front();
    queue.pop_front();
    {
      std::lock_guard<std::mutex> lock(mutex);
      Student* student = Find(id);
      if (student == nullptr || student->phase != Phase::Waiting) {
        continue;
      }
      student->phase = Phase::SettingUp;
      student->inSetUp = true;
      student->startedAt = g_get_monotonic_time();
    }
    // The slot is counted before the connect starts. A failed connect then frees it through
    // Finish, because inSetUp is already set.
    ++settingUp;
    GSocketClient* client = g_socket_client_new();
    g_socket_client_connect_to_host_async(
        client, "127.0.0.1", port, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* ref = static_cast<CallRef*>(data);
          GError* error = nullptr;
          GSocketConnection* socket =
              g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(source), result, &error);
          if (socket == nullptr) {
            std::fprintf(stderr, "classroom: %s cannot connect: %s\n", ref->id.c_str(),
                         error->message);
            g_error_free(error);
            ref->state->Finish(ref->id, Phase::Failed);
          } else {
            // Connected receives the socket only for the duration of the call. This callback then
            // drops its own reference.
            ref->state->Connected(ref->id, socket);
            g_object_unref(socket);
          }
          delete ref;
        },
        new CallRef{this, id});
    g_object_unref(client);
  }
}

// The link checks the teacher's side against the CA database, expecting the identity built from
// the teacher's name and port. Incoming messages are capped at the student-side maximum. A failure
// marks the pupil Failed and frees its set-up slot.
void Classroom::State::Connected(const std::string& id, GSocketConnection* socket) {
  GSocketConnectable* identity = L::TeacherIdentity(teacher, port);
  L::LinkSide side;
  side.authority = authority;
  side.identity = identity;
  side.maxIncoming = L::MAX_MESSAGE_TO_STUDENT;
  L::SetUpLink(socket, side, nullptr,
               [this, id](GDBusConnection* connection, GIOStream* tls, const GError* error) {
                 if (error != nullptr) {
                   std::fprintf(stderr, "classroom: %s: link failed: %s\n", id.c_str(),
                                error->message);
                   Finish(id, Phase::Failed);
                   return;
                 }
                 LinkReady(id, connection, tls);
               });
  g_object_unref(identity);
}

// Takes over the connection and stream, which Close later unreferences. If the pupil left while
// the link was being set up, the link is closed at once and its slot is freed. Otherwise the
// student object and the "closed" handler are put in place, and the pupil counts as Joined only
// once the Hello reply arrives.
void Classroom::State::LinkReady(const std::string& id, GDBusConnection* connection,
                                 GIOStream* tls) {
  Classroom::Pupil pupil;
  {
    std::lock_guard<std::mutex> lock(mutex);
    Student* student = Find(id);
    student->connection = connection;
    student->tls = tls;
    pupil = student->pupil;
    if (student->phase != Phase::SettingUp) {  // left meanwhile
      Close(*student, student->phase);
      student->inSetUp = false;
      --settingUp;
      StartMore();
      return;
    }
  }
  // Only method calls are handled, and one static table serves every link. The CallRef passed with
  // each registration tells the calls apart.
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
         GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
        auto* ref = static_cast<CallRef*>(data);
        ref->state->Call(ref->id, method, params, invocation);
      },
      nullptr,
      nullptr,
      {}};
  // Each registration owns its own CallRef, which GDBus frees through the free function when the
  // object goes.
  g_dbus_connection_register_object(
      connection, L::STUDENT_OBJECT_PATH, introspection->interfaces[0], &vtable,
      new CallRef{this, id}, [](gpointer ref) { delete static_cast<CallRef*>(ref); }, nullptr);
  // The handler's CallRef is freed by the closure's destroy notify when the handler is
  // disconnected.
  g_signal_connect_data(
      connection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer data) {
        auto* ref = static_cast<CallRef*>(data);
        ref->state->Finish(ref->id, Phase::Ended);
      }),
      new CallRef{this, id}, [](gpointer ref, GClosure*) { delete static_cast<CallRef*>(ref); },
      GConnectFlags(0));
  // Messages are processed only after the object and the "closed" handler are in place.
  g_dbus_connection_start_message_processing(connection);
  g_dbus_connection_call(
      connection, nullptr, L::TEACHER_OBJECT_PATH, L::TEACHER_INTERFACE, "Hello",
      g_variant_new("(sss)", pupil.id.c_str(), pupil.name.c_str(), pupil.host.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, L::CALL_TIMEOUT_MS, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* ref = static_cast<CallRef*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply != nullptr) {
          g_variant_unref(reply);
          ref->state->Finish(ref->id, Phase::Joined);
        } else {
          std::fprintf(stderr, "classroom: %s: Hello: %s\n", ref->id.c_str(), error->message);
          g_error_free(error);
          ref->state->Finish(ref->id, Phase::Failed);
        }
        delete ref;
      },
      new CallRef{this, id});
}

// Worker thread: the end of a set-up (Joined or Failed), or of a link (Ended).
void Classroom::State::Finish(const std::string& id, Phase phase) {
  bool setUpEnded = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    Student* student = Find(id);
    if (student == nullptr) {
      return;
    }
    setUpEnded = student->inSetUp;
    student->inSetUp = false;
    const bool gone = student->phase == Phase::Left || student->phase == Phase::Ended ||
                      student->phase == Phase::Failed;
    if (phase == Phase::Joined && !gone) {
      student->phase = phase;
      student->joinedAt = g_get_monotonic_time();
    } else if (phase != Phase::Joined) {
      Close(*student, gone ? student->phase : phase);
    }
  }
  // StartMore takes the mutex itself, so it runs after the lock above is released.
  if (setUpEnded) {
    --settingUp;
    StartMore();
  }
}

// Worker thread, mutex held.
void Classroom::State::Close(Student& student, Phase phase) {
  student.phase = phase;
  for (GDBusMethodInvocation* invocation : student.ignored) {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "gone");
  }
  student.ignored.clear();
  if (student.connection == nullptr) {
    return;
  }
  g_signal_handlers_disconnect_matched(student.connection, G_SIGNAL_MATCH_ID,
                                       g_signal_lookup("closed", G_TYPE_DBUS_CONNECTION), 0,
                                       nullptr, nullptr, nullptr);
  L::CloseLink(student.connection, student.tls);
  g_object_unref(student.connection);
  g_object_unref(student.tls);
  student.connection = nullptr;
  student.tls = nullptr;
}

// Runs on the worker with the mutex held for the whole call. EndLink is checked before the answer
// mode, so even an ignoring or refusing student accepts it.
void Classroom::State::Call(const std::string& id, const std::string& method, GVariant* params,
                            GDBusMethodInvocation* invocation) {
  std::lock_guard<std::mutex> lock(mutex);
  Student* student = Find(id);
  if (student == nullptr || student->connection == nullptr) {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "gone");
    return;
  }
  if (method == "EndLink") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;  // the teacher closes the link; "closed" marks the student Ended
  }
  if (student->answer == Classroom::Answer::Ignore) {
    student->ignored.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
    return;
  }
  if (student->answer == Classroom::Answer::Refuse) {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "refused");
    return;
  }
  if (method == "SetLock") {
    gboolean locked = FALSE;
    g_variant_get(params, "(b)", &locked);
    student->locked = locked;
    // lockedAt keeps the first lock only, so an unlock followed by another lock does not move it.
    if (locked && student->lockedAt == 0) {
      student->lockedAt = g_get_monotonic_time();
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", locked));
    return;
  }
  // Every other method carries a single string. Messages go to messages, and anything else is
  // stored as "Method:text", for example "SetTabNavPolicy:<xml>".
  const gchar* text = nullptr;
  g_variant_get(params, "(&s)", &text);
  if (method == "ShowMessage") {
    student->messages.emplace_back(text);
  } else {
    student->settings.push_back(method + ":" + text);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

Classroom::Classroom(const std::string& caFile, const std::string& teacherName, guint16 port,
                     size_t maxSettingUp)
    : m_pState(std::make_shared<State>()) {
  State& s = *m_pState;
  s.caFile = caFile;
  s.teacher = teacherName;
  s.port = port;
  // A limit of 0 would never start any set-up, so it becomes 1.
  s.maxSettingUp = maxSettingUp == 0 ? 1 : maxSettingUp;
  s.context = g_main_context_new();
  s.loop = g_main_loop_new(s.context, FALSE);
  GError* error = nullptr;
  s.authority = g_tls_file_database_new(caFile.c_str(), &error);
  // A CA file that cannot be read is only reported. The classroom goes on with a null authority.
  if (s.authority == nullptr) {
    std::fprintf(stderr, "classroom: %s\n", error->message);
    g_error_free(error);
  }
  s.introspection = g_dbus_node_info_new_for_xml(L::STUDENT_INTROSPECTION, nullptr);
  State* raw = &s;
  // The thread holds a raw pointer, which is valid because the destructor joins the thread before
  // the State can go. Pushing the context as thread-default makes async calls started on the
  // worker complete there.
  s.thread = std::thread([raw] {
    g_main_context_push_thread_default(raw->context);
    g_main_loop_run(raw->loop);
    g_main_context_pop_thread_default(raw->context);
  });
}

Classroom::~Classroom() {
  State& s = *m_pState;
  // The two posts run in order: first every link is closed as Left, then a 200 ms timer is armed
  // that quits the loop.
  s.Post([&s] {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& entry : s.students) {
      s.Close(*entry.second, Phase::Left);
    }
  });
  // Lets the closing links write their last words, then ends.
  s.Post([&s] {
    GSource* timeout = g_timeout_source_new(200);
    g_source_set_callback(
        timeout,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        s.loop, nullptr);
    g_source_attach(timeout, s.context);
    g_source_unref(timeout);
  });
  s.thread.join();
  // The records and GLib objects are released only after the join, when no worker callback can
  // still use them.
  s.students.clear();
  if (s.authority != nullptr) {
    g_object_unref(s.authority);
  }
  g_dbus_node_info_unref(s.introspection);
  g_main_loop_unref(s.loop);
  g_main_context_unref(s.context);
}

// Numbers are zero-padded to at least three digits. Pupils(3) gives S000 to S002 with "Pupil 000"
// and "lab-000", and first=1000 gives S1000.
std::vector<Classroom::Pupil> Classroom::Pupils(size_t count, size_t first) {
  std::vector<Pupil> pupils;
  for (size_t i = first; i < first + count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%03zu", i);
    pupils.push_back(
        {std::string("S") + number, std::string("Pupil ") + number, std::string("lab-") + number});
  }
  return pupils;
}

// Any ID already known is skipped, including one that has left, so a pupil cannot join twice.
// Records are created here under the lock, so the counters see new pupils as Waiting at once. The
// queue belongs to the worker, so it is filled through Post.
void Classroom::Join(const std::vector<Pupil>& pupils) {
  State& s = *m_pState;
  std::vector<std::string> ids;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const Pupil& pupil : pupils) {
      if (s.Find(pupil.id) != nullptr) {
        continue;
      }
      auto student = std::make_unique<Student>();
      student->pupil = pupil;
      s.students[pupil.id] = std::move(student);
      ids.push_back(pupil.id);
    }
  }
  s.Post([&s, ids] {
    s.queue.insert(s.queue.end(), ids.begin(), ids.end());
    s.StartMore();
  });
}

namespace {

template <typename Pred>
size_t CountWhere(Classroom::State& s, Pred pred) {
  std::lock_guard<std::mutex> lock(s.mutex);
  size_t n = 0;
  for (const auto& entry : s.students) {
    n += pred(*entry.second) ? 1 : 0;
  }
  return n;
}

}  // namespace

size_t Classroom::Joined() const {
  return CountWhere(*m_pState, [](const Student& st) { return st.phase == Phase::Joined; });
}

size_t Classroom::Failed() const {
  return CountWhere(*m_pState, [](const Student& st) { return st.phase == Phase::Failed; });
}

// Only Joined students count here, while Locked(id) reports the flag in any phase.
size_t Classroom::LockedCount() const {
  return CountWhere(*m_pState,
                    [](const Student& st) { return st.phase == Phase::Joined && st.locked; });
}

bool Classroom::IsJoined(const std::string& id) const {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  const Student* student = m_pState->Find(id);
  return student != nullptr && student->phase == Phase::Joined;
}

bool Classroom::Ended(const std::string& id) const {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  const Student* student = m_pState->Find(id);
  return student != nullptr && student->phase == Phase::Ended;
}

bool Classroom::Locked(const std::string& id) const {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  const Student* student = m_pState->Find(id);
  return student != nullptr && student->locked;
}

std::vector<std::string> Classroom::Messages(const std::string& id) const {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  const Student* student = m_pState->Find(id);
  return student != nullptr ? student->messages : std::vector<std::string>();
}

std::vector<std::string> Classroom::Settings(const std::string& id) const {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  const Student* student = m_pState->Find(id);
  return student != nullptr ? student->settings : std::vector<std::string>();
}

// Applies to later calls only. Calls already held stay held until the link closes.
void Classroom::SetAnswer(const std::string& id, Answer answer) {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  if (Student* student = m_pState->Find(id)) {
    student->answer = answer;
  }
}

// Asynchronous: the link is closed later on the worker, and an unknown ID does nothing.
void Classroom::Leave(const std::string& id) {
  State& s = *m_pState;
  s.Post([&s, id] {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (Student* student = s.Find(id)) {
      s.Close(*student, Phase::Left);
    }
  });
}

// Returns, in ID order, how long each joined student took from the start of set-up to the Hello
// reply, in microseconds.
std::vector<gint64> Classroom::JoinTimes() const {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  std::vector<gint64> times;
  for (const auto& entry : m_pState->students) {
    if (entry.second->joinedAt != 0) {
      times.push_back(entry.second->joinedAt - entry.second->startedAt);
    }
  }
  return times;
}

// Returns one absolute monotonic time per student, in ID order, with 0 for a student never locked.
std::vector<gint64> Classroom::LockTimes() const {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  std::vector<gint64> times;
  for (const auto& entry : m_pState->students) {
    times.push_back(entry.second->lockedAt);
  }
  return times;
}

}  // namespace TeacherTest
