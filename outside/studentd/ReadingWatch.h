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
#include <string>

namespace StudentDaemon {

class ReadingWatch {
 public:
  // onReading(name): name's queue was found short after it had been "not reading" or had a
  // question open; what waits for it may go now.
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
  // Calls of one connection on their way at once; more come only from a client that sends
  // without waiting for answers, and are dropped before they cost the main loop anything.
  static constexpr size_t kMaxInFlight = 16;

 private:
  struct Peer {
    gsize sentSinceCheck = 0;  // counted by the filter
    gsize sentAtQuestion = 0;  // sentSinceCheck when the open question was asked
    bool asking = false;
    bool notReading = false;
    guint recheckTimer = 0;
    // Its calls not yet answered, by serial: true for those GDBus answers by itself.
    std::map<guint32, bool> inFlight;
  };
  struct Question;

  static GDBusMessage* FilterStatic(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                    gpointer data);
  GDBusMessage* Filter(GDBusMessage* message, gboolean incoming);
  GDBusMessage* FilterIncoming(GDBusMessage* message);
  // NOTE: assumes m_Mutex is held by the caller.
  bool OverLimit(const Peer& peer) const;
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
};

}  // namespace StudentDaemon
