// The thread on which one handle's callbacks run.
//
// Each handle owns a worker: a thread with its own GMainContext, pushed as the thread's default
// before the name watch and the signal subscription are made, so GDBus delivers the daemon's
// signals and name changes there and nowhere else. The worker follows the daemon's bus name:
// whenever an owner appears (first start or restart) and a callback object is set, it registers
// the handle's object path again, so callbacks resume after a daemon restart.
//
// Threads: Start, SetCallback and Stop are called by the handle's owner (any thread, also from
// inside a callback); everything else runs on the worker thread. The worker is shared between
// the handle and its thread, so a handle released from inside its own callback stays valid until
// that callback has returned.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "IPCStudentAPI.h"

namespace IPCAPI {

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

  void NameAppeared(const std::string& owner);
  void NameVanished();
  void Dispatch(const std::string& sender, const std::string& member, GVariant* params);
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
};

}  // namespace IPCAPI
