// The thread on which one handle's callbacks run.
//
// Each handle owns a worker: a thread with its own GMainContext, pushed as the thread's default
// before the name watch and the signal subscription are made, so GDBus delivers the daemon's
// signals and name changes there and nowhere else. The worker follows the daemon's bus name:
// whenever an owner appears (first start or restart) and a callback object is set, it registers
// the handle's object path again, so callbacks resume after a daemon restart. A daemon that
// appears later than the handle's start (started after the program, or restarted) is asked for
// the machine's lock state, which is delivered as NotifyLockStatusChanged: the program may have
// missed a change while it was gone.
//
// Bursts: a signal is not delivered from GDBus's dispatch directly but queued, and the queue is
// drained one callback at a time from a low-priority source, so whatever arrived while a callback
// ran is seen before the next one starts. A change notification ("re-read your settings":
// NotifyTabNavPolicyChanged, NotifySchedulePolicyChanged, OnMessage) identical to one still
// queued is folded into it, and after one is delivered the next waits kChangeHoldOffMs, so a
// flood costs a program a few rebuilds rather than one each. NotifyLockStatusChanged goes to the
// front of the queue (only the latest state counts) and is never held; the other callbacks keep
// their order and are never folded.
//
// Threads: Start, SetCallback and Stop are called by the handle's owner (any thread, also from
// inside a callback); everything else runs on the worker thread. The worker is shared between
// the handle and its thread, so a handle released from inside its own callback stays valid until
// that callback has returned.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "IPCStudentAPI.h"

namespace IPCAPI {

// Time between two deliveries of change notifications during a burst.
constexpr int kChangeHoldOffMs = 250;
// Queued callbacks beyond which new change notifications are dropped (a flood of distinct ones).
constexpr size_t kMaxQueuedCallbacks = 1024;

class IPCCallbackWorker : public std::enable_shared_from_this<IPCCallbackWorker> {
 public:
  IPCCallbackWorker(GDBusConnection* connection, const std::string& objectPath);
  ~IPCCallbackWorker();
  IPCCallbackWorker(const IPCCallbackWorker&) = delete;
  IPCCallbackWorker& operator=(const IPCCallbackWorker&) = delete;

  // Starts the thread and returns once it listens; false when no thread could be made.
  bool Start();
  // Ends the loop and joins the thread; from the worker thread itself, lets it end on its own.
  void Stop();

  void SetCallback(IIPCStudentAPICallback* callback);
  IIPCStudentAPICallback* GetCallback();
  bool IsWorkerThread() const;

 private:
  static gpointer ThreadMainStatic(gpointer data);
  void ThreadMain();
  void Listen(guint& watch, guint& subscription);
  void Unlisten(guint watch, guint subscription);
  static gboolean QuitStatic(gpointer loop);
  void MarkReady();
  static void NameAppearedStatic(GDBusConnection*, const gchar* name, const gchar* owner,
                                 gpointer data);
  static void NameVanishedStatic(GDBusConnection*, const gchar* name, gpointer data);
  static void SignalStatic(GDBusConnection*, const gchar* sender, const gchar* path,
                           const gchar* iface, const gchar* member, GVariant* params,
                           gpointer data);
  static void RegisterDoneStatic(GObject* source, GAsyncResult* res, gpointer data);
  static void LockStatusDoneStatic(GObject* source, GAsyncResult* res, gpointer data);
  void AskLockStatus();

  void NameAppeared(const std::string& owner);
  void NameVanished();
  struct Queued {
    std::string member;
    GVariant* params;  // owned
  };
  void Enqueue(const std::string& sender, const std::string& member, GVariant* params);
  static bool IsChange(const std::string& member);
  void ScheduleDrain();
  static gboolean DrainStatic(gpointer data);
  void DrainOne();
  void ClearQueue();
  void Dispatch(const std::string& member, GVariant* params);
  void Deliver(IIPCStudentAPICallback* callback, const std::string& member, GVariant* params);
  void RegisterAgain();

  GDBusConnection* m_pConnection;
  const std::string m_strObjectPath;
  GMainContext* m_pContext = nullptr;
  GMainLoop* m_pLoop = nullptr;
  GThread* m_pThread = nullptr;
  GCancellable* m_pCancellable = nullptr;

  std::mutex m_mutex;  // guards m_pCallback and the ready handshake
  IIPCStudentAPICallback* m_pCallback = nullptr;
  std::condition_variable m_readyCond;
  bool m_bReady = false;

  // Worker thread only.
  std::string m_strDaemonOwner;  // unique name of the daemon; signals from others are dropped
  bool m_bNameResolved = false;  // the name watch has reported once (owner or none)
  std::deque<Queued> m_Queue;
  GSource* m_pDrainSource = nullptr;  // pending drain (idle or hold-off timer), or null
  bool m_bDrainIsTimer = false;
  gint64 m_iChangeAllowedAt = 0;      // monotonic time before which changes are held
};

}  // namespace IPCAPI
