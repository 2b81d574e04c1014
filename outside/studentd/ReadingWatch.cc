#include "ReadingWatch.h"

#include <cstring>
#include <vector>

#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"

namespace StudentDaemon {

namespace P = QELStudentProtocol;
using LibQELData::CQELLog;

struct ReadingWatch::Question {
  ReadingWatch* watch;
  std::string name;
  gsize sent;  // the daemon's count of bytes sent when it was asked
};

struct ReadingWatch::Marker {
  ReadingWatch* watch;
  gsize sent;
};

namespace {

// Peers the table keeps before it forgets idle ones (a name can leave before its last answer).
constexpr size_t kMaxPeers = 4096;

gsize Length(const char* text) { return text != nullptr ? strlen(text) : 0; }

// What a message costs in the bus's queue: the body and a header with its names.
gsize MessageBytes(GDBusMessage* message) {
  GVariant* body = g_dbus_message_get_body(message);
  return 64 + (body != nullptr ? g_variant_get_size(body) : 0) +
         Length(g_dbus_message_get_path(message)) +
         Length(g_dbus_message_get_interface(message)) +
         Length(g_dbus_message_get_member(message)) +
         Length(g_dbus_message_get_destination(message)) +
         Length(g_dbus_message_get_error_name(message));
}

}  // namespace

ReadingWatch::ReadingWatch(GDBusConnection* connection,
                           std::function<void(const std::string&)> onReading)
    : m_pConnection(connection),
      m_OnReading(std::move(onReading)),
      m_pContext(g_main_context_ref_thread_default()),
      m_pCancellable(g_cancellable_new()) {
  QEL_TRACE();
  const gchar* own = g_dbus_connection_get_unique_name(connection);
  m_strOwnName = own != nullptr ? own : "";
  m_iFilter = g_dbus_connection_add_filter(connection, FilterStatic, this, nullptr);
}

ReadingWatch::~ReadingWatch() {
  QEL_TRACE();
  g_dbus_connection_remove_filter(m_pConnection, m_iFilter);
  g_cancellable_cancel(m_pCancellable);
  g_object_unref(m_pCancellable);
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (auto& peer : m_Peers) {
    if (peer.second.recheckTimer != 0) {
      g_source_remove(peer.second.recheckTimer);
    }
  }
  g_main_context_unref(m_pContext);
}

GDBusMessage* ReadingWatch::FilterStatic(GDBusConnection*, GDBusMessage* message,
                                         gboolean incoming, gpointer data) {
  auto* self = static_cast<ReadingWatch*>(data);
  return self != nullptr ? self->Filter(message, incoming) : message;
}

// GDBus's worker thread, for every message, in the order they are written: no tracing here.
GDBusMessage* ReadingWatch::Filter(GDBusMessage* message, gboolean incoming) {
  if (incoming) {
    return FilterIncoming(message);
  }
  const gchar* destination = g_dbus_message_get_destination(message);
  const gsize bytes = MessageBytes(message);
  const bool toPeer =
      destination != nullptr && destination[0] == ':' && m_strOwnName != destination;
  bool ask = false;
  bool marker = false;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto known = toPeer ? m_Peers.find(destination) : m_Peers.end();
    if (known != m_Peers.end() &&
        g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_SIGNAL) {
      auto call = known->second.inFlight.find(g_dbus_message_get_reply_serial(message));
      const bool selfAnswered = call != known->second.inFlight.end() && call->second;
      if (call != known->second.inFlight.end()) {
        known->second.inFlight.erase(call);
      }
      if (selfAnswered && !m_bUnavailable && OverLimit(known->second)) {
        g_object_unref(message);
        return nullptr;
      }
    }
    m_SentTotal += bytes;
    marker = TakeMarkerTurn();
    if (toPeer) {
      if (m_Peers.size() >= kMaxPeers) {
        for (auto it = m_Peers.begin(); it != m_Peers.end();) {
          const Peer& idle = it->second;
          it = !idle.asking && !idle.notReading ? m_Peers.erase(it) : std::next(it);
        }
      }
      Peer& peer = m_Peers[destination];
      peer.sentSinceCheck += bytes;
      // While the stream fills, a connection is asked at once whether it reads, so a program
      // that does is soon let through ahead of those that do not.
      ask = !m_bUnavailable && !peer.asking && !peer.notReading &&
            (peer.sentSinceCheck >= kCheckBytes || (!peer.provenReader && PipeHalfFull()));
      if (ask) {
        peer.asking = true;
      }
    }
  }
  if (ask) {
    // Ahead of the calls that wait in the main loop: those may be what fills the queue.
    g_main_context_invoke_full(m_pContext, G_PRIORITY_HIGH, AskStatic,
                               new Question{this, destination, 0},
                               [](gpointer q) { delete static_cast<Question*>(q); });
  }
  if (marker) {
    g_main_context_invoke_full(m_pContext, G_PRIORITY_HIGH, AskMarkerStatic, this, nullptr);
  }
  return message;
}

// What GDBus answers by itself (Introspectable, Peer, Properties) cannot wait in the daemon like
// its own methods do: a connection that does not read gets no such answer at all, neither for a
// call that comes now nor for one that came before and is answered now. Calls beyond
// kMaxInFlight of one connection are dropped here, on GDBus's thread, before they are queued.
GDBusMessage* ReadingWatch::FilterIncoming(GDBusMessage* message) {
  const gchar* sender = g_dbus_message_get_sender(message);
  if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
      sender == nullptr ||
      (g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) != 0) {
    return message;
  }
  const gchar* iface = g_dbus_message_get_interface(message);
  const bool ours = g_strcmp0(iface, P::STUDENT_INTERFACE) == 0 ||
                    g_strcmp0(iface, P::CONTROL_INTERFACE) == 0;
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_bUnavailable) {
    return message;
  }
  auto it = m_Peers.find(sender);
  if (it == m_Peers.end()) {
    it = m_Peers.emplace(sender, Peer()).first;
  }
  Peer& peer = it->second;
  if (peer.inFlight.size() >= kMaxInFlight || (!ours && OverLimit(peer))) {
    g_object_unref(message);
    return nullptr;
  }
  peer.inFlight[g_dbus_message_get_serial(message)] = !ours;
  return message;
}

bool ReadingWatch::OverLimit(const Peer& peer) const {
  return peer.notReading || peer.sentSinceCheck >= kUncheckedLimitBytes ||
         (PipeFull() && !(peer.provenReader && peer.sentSinceCheck < kCheckBytes));
}

// NOTE: assumes m_Mutex is held by the caller.
bool ReadingWatch::TakeMarkerTurn() {
  if (m_bUnavailable || m_bMarkerDue || m_QuestionsOpen != 0 || !PipeHalfFull()) {
    return false;
  }
  m_bMarkerDue = true;
  return true;
}

gboolean ReadingWatch::AskMarkerStatic(gpointer data) {
  auto* self = static_cast<ReadingWatch*>(data);
  if (self != nullptr) {
    self->AskMarker();
  }
  return G_SOURCE_REMOVE;
}

// The cheapest question the stock policy lets anyone ask the bus; only its answer counts.
void ReadingWatch::AskMarker() {
  QEL_TRACE();
  gsize sent = 0;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bMarkerDue = false;
    sent = m_SentTotal;
    ++m_QuestionsOpen;
  }
  g_dbus_connection_call(m_pConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, P::CALL_TIMEOUT_MS, m_pCancellable,
                         MarkerAnsweredStatic, new Marker{this, sent});
}

void ReadingWatch::MarkerAnsweredStatic(GObject* source, GAsyncResult* result, gpointer data) {
  auto* marker = static_cast<Marker*>(data);
  if (marker == nullptr) {
    return;
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Cancelled: the watch is gone.
  if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    marker->watch->QuestionDone(marker->sent,
                                reply != nullptr || g_dbus_error_is_remote_error(error));
  }
  if (reply != nullptr) {
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  delete marker;
}

void ReadingWatch::QuestionDone(gsize sent, bool fromBus) {
  QEL_TRACE();
  std::set<std::string> roomFor;
  bool again = false;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_QuestionsOpen > 0) {
      --m_QuestionsOpen;
    }
    if (fromBus && sent > m_BusHasRead) {
      m_BusHasRead = sent;
    }
    if (!PipeFull()) {
      roomFor.swap(m_WaitingForPipe);
    }
    // What was sent after the question may still fill the stream: ask again, or those waiting
    // for room would wait for good.
    again = !m_WaitingForPipe.empty() && TakeMarkerTurn();
  }
  if (again) {
    AskMarker();
  }
  for (const std::string& name : roomFor) {
    m_OnReading(name);
  }
}

gboolean ReadingWatch::AskStatic(gpointer data) {
  auto* question = static_cast<Question*>(data);
  if (question != nullptr) {
    question->watch->Ask(question->name);
  }
  return G_SOURCE_REMOVE;
}

void ReadingWatch::Ask(const std::string& name) {
  QEL_TRACE();
  gsize sent = 0;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Peers.find(name);
    if (it == m_Peers.end()) {
      return;
    }
    it->second.asking = true;
    it->second.sentAtQuestion = it->second.sentSinceCheck;
    sent = m_SentTotal;
    ++m_QuestionsOpen;
  }
  g_dbus_connection_call(m_pConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.Debug.Stats", "GetConnectionStats",
                         g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(a{sv})"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, P::CALL_TIMEOUT_MS, m_pCancellable,
                         AnsweredStatic, new Question{this, name, sent});
}

void ReadingWatch::AnsweredStatic(GObject* source, GAsyncResult* result, gpointer data) {
  auto* question = static_cast<Question*>(data);
  if (question == nullptr) {
    return;
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Cancelled: the watch is gone.
  if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    question->watch->Answered(question->name, reply, error);
    question->watch->QuestionDone(question->sent,
                                  reply != nullptr || g_dbus_error_is_remote_error(error));
  }
  if (reply != nullptr) {
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  delete question;
}

void ReadingWatch::Answered(const std::string& name, GVariant* reply, GError* error) {
  QEL_TRACE();
  guint32 waiting = 0;
  bool known = false;
  if (reply != nullptr) {
    GVariant* stats = g_variant_get_child_value(reply, 0);
    known = g_variant_lookup(stats, "OutgoingBytes", "u", &waiting);
    g_variant_unref(stats);
  }
  if (!known) {
    gchar* remote = error != nullptr ? g_dbus_error_get_remote_error(error) : nullptr;
    const std::string why = remote != nullptr ? remote : "";
    g_free(remote);
    if (why == "org.freedesktop.DBus.Error.NameHasNoOwner") {
      Forget(name);
    } else if (reply != nullptr || why == "org.freedesktop.DBus.Error.AccessDenied" ||
               why == "org.freedesktop.DBus.Error.UnknownMethod" ||
               why == "org.freedesktop.DBus.Error.UnknownInterface") {
      GiveUp(error != nullptr ? error->message : "no OutgoingBytes in its answer");
    } else {
      AskLater(name);  // a slow bus, say: the connection waits, and is asked again
    }
    return;
  }
  bool reading = false;
  bool askAgain = false;
  bool turnedAway = false;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Peers.find(name);
    if (it == m_Peers.end()) {
      return;
    }
    Peer& peer = it->second;
    peer.asking = false;
    // It reads when less waits for it than had been sent to it (or nothing at all).
    peer.provenReader =
        waiting <= kQueueLimitBytes && (waiting == 0 || waiting < peer.sentAtQuestion);
    // What went since the question is not in the answer yet.
    peer.sentSinceCheck = peer.sentSinceCheck - peer.sentAtQuestion + waiting;
    turnedAway = !peer.notReading && waiting > kQueueLimitBytes;
    peer.notReading = waiting > kQueueLimitBytes;
    if (peer.notReading) {
      StartRecheck(name, peer);
    } else {
      reading = true;
      askAgain = peer.sentSinceCheck >= kCheckBytes;
      peer.asking = askAgain;
    }
  }
  if (turnedAway) {
    CQELLog::WriteLine("qel-studentd: " + name + " does not read what it is sent (" +
                           std::to_string(waiting) +
                           " bytes wait in the bus); nothing more goes to it until it reads",
                       LibQELData::QEL_LOG_FAILURE, "", false);
  }
  if (askAgain) {
    Ask(name);
  }
  if (reading) {
    m_OnReading(name);
  }
}

// NOTE: assumes m_Mutex is held by the caller.
void ReadingWatch::StartRecheck(const std::string& name, Peer& peer) {
  if (peer.recheckTimer != 0) {
    return;
  }
  peer.recheckTimer = g_timeout_add_full(G_PRIORITY_DEFAULT, kRecheckMs, RecheckStatic,
                                         new Question{this, name, 0},
                                         [](gpointer q) { delete static_cast<Question*>(q); });
}

void ReadingWatch::AskLater(const std::string& name) {
  QEL_TRACE();
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = m_Peers.find(name);
  if (it == m_Peers.end()) {
    return;
  }
  it->second.asking = false;
  it->second.notReading = true;
  StartRecheck(name, it->second);
}

// Without the bus's figures there is no window: everything goes as it comes.
void ReadingWatch::GiveUp(const std::string& why) {
  QEL_TRACE();
  std::vector<std::string> held;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bUnavailable) {
      return;
    }
    m_bUnavailable = true;
    for (auto& peer : m_Peers) {
      if (peer.second.recheckTimer != 0) {
        g_source_remove(peer.second.recheckTimer);
      }
      peer.second = Peer();
      held.push_back(peer.first);
    }
    for (const std::string& name : m_WaitingForPipe) {
      if (m_Peers.count(name) == 0) {
        held.push_back(name);
      }
    }
    m_WaitingForPipe.clear();
  }
  CQELLog::WriteLine("qel-studentd: the bus does not say how much waits for its connections (" +
                         why + "); a client that never reads can now stall the daemon",
                     LibQELData::QEL_LOG_FAILURE, "", false);
  for (const std::string& peer : held) {
    m_OnReading(peer);
  }
}

gboolean ReadingWatch::RecheckStatic(gpointer data) {
  auto* question = static_cast<Question*>(data);
  if (question == nullptr) {
    return G_SOURCE_REMOVE;
  }
  ReadingWatch* self = question->watch;
  {
    std::lock_guard<std::mutex> lock(self->m_Mutex);
    auto it = self->m_Peers.find(question->name);
    if (it == self->m_Peers.end()) {
      return G_SOURCE_REMOVE;
    }
    it->second.recheckTimer = 0;
  }
  self->Ask(question->name);
  return G_SOURCE_REMOVE;
}

bool ReadingWatch::NotReading(const std::string& name) {
  bool marker = false;
  bool over = false;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bUnavailable) {
      return false;
    }
    auto it = m_Peers.find(name);
    over = it != m_Peers.end() ? OverLimit(it->second) : PipeFull();
    if (over && PipeFull()) {
      m_WaitingForPipe.insert(name);
      marker = TakeMarkerTurn();
    }
  }
  if (marker) {
    AskMarker();
  }
  return over;
}

void ReadingWatch::Forget(const std::string& name) {
  QEL_TRACE();
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = m_Peers.find(name);
  m_WaitingForPipe.erase(name);
  if (it == m_Peers.end()) {
    return;
  }
  if (it->second.recheckTimer != 0) {
    g_source_remove(it->second.recheckTimer);
  }
  m_Peers.erase(it);
}

}  // namespace StudentDaemon
