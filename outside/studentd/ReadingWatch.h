// Which connections read what the daemon sends them.
//
// Whatever the daemon sends (answers, callbacks, the answers GDBus makes itself for
// Introspectable and Peer) waits in the bus until the receiver reads it, and the bus counts it
// against the daemon: once the daemon has about 127 MiB waiting in other connections, the bus
// stops reading from it and it answers nobody. A client that calls and never reads would get
// there. So every connection gets a window: after each kCheckBytes sent to it, the daemon asks
// the bus how much still waits for it (Debug.Stats, which the system bus lets root ask). A
// connection with more than kQueueLimitBytes waiting, or with kUncheckedLimitBytes sent while
// the question is open, is "not reading": nothing more is sent to it until a later question
// finds its queue short again (asked every kRecheckMs meanwhile). Nobody is dropped: a program
// that was only busy gets what waited for it once it reads.
//
// The daemon's own stream to the bus is one queue for everybody: a bus busy with a flood reads it
// slowly, and an answer to a program waits behind everything sent before it. So the daemon counts
// what it has sent that the bus has not provably read yet (an answer from the bus proves it has
// read everything sent before the question). While that is kPipeLimitBytes or more, only a
// connection that has shown it reads (a question found less waiting for it than had been sent
// to it) gets anything, and no more than kCheckBytes before its next question; the others wait
// (their own calls held, callbacks folded, what GDBus answers itself not answered), and the
// daemon asks the bus again so the figure follows. A well-behaved program's answer therefore
// waits behind at most about kPipeLimitBytes, however many connections do not read.
//
// The client needs no part in it, and only the bus answers, so a client cannot pretend to read.
// A client that sends calls without waiting for their answers gets at most kMaxInFlight of them
// taken at once; the rest are dropped unanswered (the bus then holds it to its 128 pending).
// Threads: the filter counts on GDBus's worker thread; everything else runs in the daemon's main
// loop, which is also where onReading is called.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace StudentDaemon {

class ReadingWatch {
 public:
  // onReading(name): name's queue was found short after it had been "not reading" or had a
  // question open, or the daemon's stream to the bus has room again after name had to wait for
  // it; what waits for name may go now.
  ReadingWatch(GDBusConnection* connection, std::function<void(const std::string&)> onReading);
  ~ReadingWatch();
  ReadingWatch(const ReadingWatch&) = delete;
  ReadingWatch& operator=(const ReadingWatch&) = delete;

  // Main loop: whether anything sent to name now would pile up unread.
  bool NotReading(const std::string& name);
  // Main loop: the connection left the bus.
  void Forget(const std::string& name);

  static constexpr gsize kCheckBytes = 8 * 1024;
  static constexpr gsize kQueueLimitBytes = 16 * 1024;
  static constexpr gsize kUncheckedLimitBytes = 32 * 1024;
  static constexpr guint kRecheckMs = 200;
  // Sent by the daemon and not yet provably read by the bus, beyond which only connections that
  // have shown they read get anything.
  static constexpr gsize kPipeLimitBytes = 32 * 1024;
  // Calls of one connection on their way at once; more come only from a client that sends
  // without waiting for answers, and are dropped before they cost the main loop anything.
  static constexpr size_t kMaxInFlight = 16;

 private:
  struct Peer {
    gsize sentSinceCheck = 0;  // counted by the filter
    gsize sentAtQuestion = 0;  // sentSinceCheck when the open question was asked
    bool asking = false;
    bool notReading = false;
    bool provenReader = false;  // the last question found it had read some of what it was sent
    guint recheckTimer = 0;
    // Its calls not yet answered, by serial: true for those GDBus answers by itself.
    std::map<guint32, bool> inFlight;
  };
  struct Question;
  struct Marker;

  static GDBusMessage* FilterStatic(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                    gpointer data);
  GDBusMessage* Filter(GDBusMessage* message, gboolean incoming);
  GDBusMessage* FilterIncoming(GDBusMessage* message);
  // NOTE: the three assume m_Mutex is held by the caller.
  bool OverLimit(const Peer& peer) const;
  bool PipeFull() const { return m_SentTotal - m_BusHasRead >= kPipeLimitBytes; }
  bool PipeHalfFull() const { return m_SentTotal - m_BusHasRead >= kPipeLimitBytes / 2; }
  // Whether a question only to learn how far the bus has read is due; marks it as on its way.
  bool TakeMarkerTurn();
  static gboolean AskMarkerStatic(gpointer data);
  void AskMarker();
  static void MarkerAnsweredStatic(GObject* source, GAsyncResult* result, gpointer data);
  // Main loop: a question has been answered (fromBus: by the bus, which had then read all the
  // daemon sent before the question; sent is the count when it was asked).
  void QuestionDone(gsize sent, bool fromBus);
  static gboolean AskStatic(gpointer data);
  void Ask(const std::string& name);
  static void AnsweredStatic(GObject* source, GAsyncResult* result, gpointer data);
  void Answered(const std::string& name, GVariant* reply, GError* error);
  static gboolean RecheckStatic(gpointer data);
  void StartRecheck(const std::string& name, Peer& peer);
  void AskLater(const std::string& name);
  void GiveUp(const std::string& why);

  GDBusConnection* m_pConnection;  // borrowed from the daemon
  std::function<void(const std::string&)> m_OnReading;
  GMainContext* m_pContext;        // the daemon's main loop
  GCancellable* m_pCancellable;    // questions in flight when the watch goes
  guint m_iFilter = 0;
  std::string m_strOwnName;
  std::mutex m_Mutex;                  // guards what follows; the filter runs on another thread
  std::map<std::string, Peer> m_Peers;  // by unique name
  bool m_bUnavailable = false;          // the bus does not answer the question: no window
  gsize m_SentTotal = 0;                // every byte the daemon has sent, counted by the filter
  gsize m_BusHasRead = 0;               // of those, what the bus has provably read
  int m_QuestionsOpen = 0;              // questions to the bus not answered yet
  bool m_bMarkerDue = false;            // a question for the stream alone is on its way
  std::set<std::string> m_WaitingForPipe;  // refused for a full stream, to be told when it has room
};

}  // namespace StudentDaemon
