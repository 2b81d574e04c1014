/*
 * Runs one handle's callback thread. Start spawns a GLib thread that makes its own main context
 * the thread default, subscribes to the daemon's signals, watches its bus name and spins the loop
 * until Stop posts a quit. Name events record the daemon's unique name, release Start's wait,
 * register the object path again and, on a later appearance, fetch the lock state. Signals from
 * that owner pass through Enqueue into a deque that one low-priority source drains one callback at
 * a time. m_pCallback and the ready flag are shared with the owner's thread under m_mutex, while
 * the queue, owner and drain source belong to the worker thread.
 */
#include "IPCCallbackWorker.h"

#include <chrono>
#include <exception>
#include <list>

#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"

namespace IPCAPI {

namespace P = QELStudentProtocol;
using LibQELData::CQELLog;

// Takes its own reference to the connection, released in the destructor; the context, loop and
// cancellable are made here but used only once Start runs the thread.
IPCCallbackWorker::IPCCallbackWorker(GDBusConnection* connection, const std::string& objectPath)
    : m_pConnection(G_DBUS_CONNECTION(g_object_ref(connection))), m_strObjectPath(objectPath) {
  QEL_TRACE();
  m_pContext = g_main_context_new();
  m_pLoop = g_main_loop_new(m_pContext, FALSE);
  m_pCancellable = g_cancellable_new();
}

IPCCallbackWorker::~IPCCallbackWorker() {
  QEL_TRACE();
  g_object_unref(m_pCancellable);
  g_main_loop_unref(m_pLoop);
  g_main_context_unref(m_pContext);
  g_object_unref(m_pConnection);
}

bool IPCCallbackWorker::Start() {
  QEL_TRACE();
  // The thread keeps the worker alive until it has left its loop.
  auto* threadRef = new std::shared_ptr<IPCCallbackWorker>(shared_from_this());
  GError* error = nullptr;
  // The heap-held shared_ptr is the thread's own reference: ThreadMainStatic deletes it when
  // ThreadMain returns, and it is deleted here when no thread was made.
  m_pThread = g_thread_try_new("qel-ipc", ThreadMainStatic, threadRef, &error);
  if (m_pThread == nullptr) {
    CQELLog::WriteLine(std::string("libqel: cannot start the callback thread: ") + error->message,
                       LibQELData::QEL_LOG_FAILURE, "", false);
    g_error_free(error);
    delete threadRef;
    return false;
  }
  // Calls made right after start-up must find the daemon's owner known, so that its first
  // signals are believed; the bus answers at once, the bound is only a guard.
  std::unique_lock<std::mutex> lock(m_mutex);
  // MarkReady, called from either name callback, ends this wait; Start returns true whether the
  // wait ended that way or by the bound.
  m_readyCond.wait_for(lock, std::chrono::seconds(5), [this] { return m_bReady; });
  return true;
}

void IPCCallbackWorker::Stop() {
  QEL_TRACE();
  // Nothing to stop when Start made no thread or Stop already ran, since both leave m_pThread
  // null.
  if (m_pThread == nullptr) {
    return;
  }
  // Clearing the callback first means nothing reaches the owner once Stop has begun, and
  // AskLockStatus and RegisterAgain start no new calls.
  SetCallback(nullptr);
  // Pending Register and GetLockStatus calls then finish with G_IO_ERROR_CANCELLED, which both
  // completion handlers pass over without logging.
  g_cancellable_cancel(m_pCancellable);
  // A source of the worker's own context, so the quit is not lost if its loop has not started.
  GSource* quit = g_idle_source_new();
  // The idle source holds its own loop reference, dropped through g_main_loop_unref when the
  // source is destroyed after QuitStatic returns G_SOURCE_REMOVE.
  g_source_set_callback(quit, QuitStatic, g_main_loop_ref(m_pLoop),
                        reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
  g_source_attach(quit, m_pContext);
  g_source_unref(quit);
  // Joining from the worker thread would wait on itself; the thread's own shared_ptr keeps the
  // worker valid until its loop exits after the quit source runs.
  if (IsWorkerThread()) {
    g_thread_unref(m_pThread);  // released from inside a callback: the thread ends by itself
  } else {
    g_thread_join(m_pThread);
  }
  // Cleared afterwards, so a second Stop returns at once.
  m_pThread = nullptr;
}

void IPCCallbackWorker::SetCallback(IIPCStudentAPICallback* callback) {
  QEL_TRACE();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pCallback = callback;
}

IIPCStudentAPICallback* IPCCallbackWorker::GetCallback() {
  QEL_TRACE();
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pCallback;
}

bool IPCCallbackWorker::IsWorkerThread() const {
  QEL_TRACE();
  return m_pThread != nullptr && g_thread_self() == m_pThread;
}

// GLib entry point: runs the loop, then deletes the shared_ptr made in Start, which destroys the
// worker if the handle has already let go of it.
gpointer IPCCallbackWorker::ThreadMainStatic(gpointer data) {
  auto* threadRef = static_cast<std::shared_ptr<IPCCallbackWorker>*>(data);
  if (threadRef == nullptr) {
    return nullptr;
  }
  (*threadRef)->ThreadMain();
  delete threadRef;
  return nullptr;
}

void IPCCallbackWorker::ThreadMain() {
  QEL_TRACE();
  // Must come before Listen: GDBus delivers name and signal callbacks to the thread-default
  // context current when they are set up, so pushing it afterwards would send them elsewhere.
  g_main_context_push_thread_default(m_pContext);
  guint watch = 0;
  guint subscription = 0;
  Listen(watch, subscription);
  // Blocks until QuitStatic, posted by Stop, quits the loop; every name, signal, call and drain
  // callback runs inside this call.
  g_main_loop_run(m_pLoop);
  Unlisten(watch, subscription);
  g_main_context_pop_thread_default(m_pContext);
}

void IPCCallbackWorker::Listen(guint& watch, guint& subscription) {
  QEL_TRACE();
  // Matches any sender on the callback interface at this handle's object path; the sender is
  // checked later, in Enqueue, against the owner the name watch reported.
  subscription = g_dbus_connection_signal_subscribe(
      m_pConnection, nullptr, P::CALLBACK_INTERFACE, nullptr, m_strObjectPath.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, SignalStatic, this, nullptr);
  // Reports whether the name has an owner, then reports again on each change; both paths end in
  // MarkReady.
  watch = g_bus_watch_name_on_connection(m_pConnection, P::STUDENT_BUS_NAME,
                                         G_BUS_NAME_WATCHER_FLAGS_NONE, NameAppearedStatic,
                                         NameVanishedStatic, this, nullptr);
}

void IPCCallbackWorker::Unlisten(guint watch, guint subscription) {
  QEL_TRACE();
  // Stopping the watch and the subscription first keeps new events from reaching Enqueue while the
  // queue is being emptied.
  g_bus_unwatch_name(watch);
  g_dbus_connection_signal_unsubscribe(m_pConnection, subscription);
  ClearQueue();
  // Let cancelled calls and released subscriptions finish in this context before it goes.
  for (int i = 0; i < 100 && g_main_context_iteration(m_pContext, FALSE); ++i) {
  }
}

gboolean IPCCallbackWorker::QuitStatic(gpointer loop) {
  if (loop != nullptr) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
  }
  return G_SOURCE_REMOVE;
}

// The flag is set under m_mutex and notified after the lock is released, so Start's predicate sees
// it however the wakeup races.
void IPCCallbackWorker::MarkReady() {
  QEL_TRACE();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bReady = true;
  }
  m_readyCond.notify_all();
}

void IPCCallbackWorker::NameAppearedStatic(GDBusConnection*, const gchar*, const gchar* owner,
                                           gpointer data) {
  auto* self = static_cast<IPCCallbackWorker*>(data);
  if (self == nullptr) {
    return;
  }
  self->NameAppeared(owner != nullptr ? owner : "");
}

void IPCCallbackWorker::NameVanishedStatic(GDBusConnection*, const gchar*, gpointer data) {
  auto* self = static_cast<IPCCallbackWorker*>(data);
  if (self == nullptr) {
    return;
  }
  self->NameVanished();
}

// later is true once the watch has reported before, owner or none. With the daemon absent at
// start, NameVanished sets the flag, so its appearance then triggers AskLockStatus; the very first
// report does not.
void IPCCallbackWorker::NameAppeared(const std::string& owner) {
  QEL_TRACE();
  const bool later = m_bNameResolved;
  m_bNameResolved = true;
  // Recording the unique name here lets Enqueue accept signals and the lock-state reply from this
  // owner.
  m_strDaemonOwner = owner;
  MarkReady();
  RegisterAgain();
  if (later) {
    AskLockStatus();
  }
}

// Asks only while a callback is set; the answer arrives in LockStatusDoneStatic on this context
// and is queued like a signal.
void IPCCallbackWorker::AskLockStatus() {
  QEL_TRACE();
  if (GetCallback() == nullptr) {
    return;
  }
  g_dbus_connection_call(m_pConnection, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH,
                         P::STUDENT_INTERFACE, "GetLockStatus", g_variant_new("()"),
                         G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, P::CALL_TIMEOUT_MS,
                         m_pCancellable, LockStatusDoneStatic, this);
}

// The worker outlives its calls: Stop cancels them and lets them finish before it goes.
void IPCCallbackWorker::LockStatusDoneStatic(GObject* source, GAsyncResult* res, gpointer data) {
  // A cancelled call ends here silently, since Stop cancels on purpose; other errors are logged
  // and nothing is queued.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
  if (reply == nullptr) {
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      CQELLog::WriteLine(std::string("libqel: asking the returned daemon for the lock state "
                                     "failed: ") + error->message,
                         LibQELData::QEL_LOG_FAILURE, "", false);
    }
    g_clear_error(&error);
    return;
  }
  auto* self = static_cast<IPCCallbackWorker*>(data);
  // The reply is queued under the daemon's own name as NotifyLockStatusChanged with params (b), so
  // Enqueue's sender check passes and Deliver reads it like the signal; with no owner known at
  // that moment it is not queued.
  if (self != nullptr && !self->m_strDaemonOwner.empty()) {
    self->Enqueue(self->m_strDaemonOwner, "NotifyLockStatusChanged", reply);
  }
  g_variant_unref(reply);
}

// Logs only when an owner was known, so the first no-owner report at start is silent; it still
// counts as the first report for NameAppeared.
void IPCCallbackWorker::NameVanished() {
  QEL_TRACE();
  if (!m_strDaemonOwner.empty()) {
    CQELLog::WriteLine("libqel: the student daemon has gone; waiting for it to return",
                       LibQELData::QEL_LOG_FAILURE, "", false);
  }
  m_strDaemonOwner.clear();
  m_bNameResolved = true;
  MarkReady();
}

// Registers only while a callback is set, so a handle that unregistered is not registered again
// after a daemon restart.
void IPCCallbackWorker::RegisterAgain() {
  QEL_TRACE();
  if (GetCallback() == nullptr) {
    return;
  }
  g_dbus_connection_call(m_pConnection, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH,
                         P::STUDENT_INTERFACE, "Register",
                         g_variant_new("(o)", m_strObjectPath.c_str()), G_VARIANT_TYPE("(i)"),
                         G_DBUS_CALL_FLAGS_NONE, P::CALL_TIMEOUT_MS, m_pCancellable,
                         RegisterDoneStatic, nullptr);
}

void IPCCallbackWorker::RegisterDoneStatic(GObject* source, GAsyncResult* res, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
  // Starts as transport failure so a missing reply is reported. A reply with a non-OK code carries
  // no error and logs the number, while a cancelled call logs nothing.
  int result = P::RESULT_TRANSPORT_FAILURE;
  if (reply != nullptr) {
    g_variant_get(reply, "(i)", &result);
    g_variant_unref(reply);
  }
  if (result != P::RESULT_OK && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    CQELLog::WriteLine("libqel: registering the callback object again failed: " +
                           (error ? std::string(error->message) : std::to_string(result)),
                       LibQELData::QEL_LOG_FAILURE, "", false);
  }
  g_clear_error(&error);
}

// Runs in GDBus dispatch on the worker context; it only queues and never calls the owner directly.
void IPCCallbackWorker::SignalStatic(GDBusConnection*, const gchar* sender, const gchar*,
                                     const gchar*, const gchar* member, GVariant* params,
                                     gpointer data) {
  auto* self = static_cast<IPCCallbackWorker*>(data);
  if (self == nullptr) {
    return;
  }
  self->Enqueue(sender != nullptr ? sender : "", member != nullptr ? member : "", params);
}

bool IPCCallbackWorker::IsChange(const std::string& member) {
  return member == "NotifyTabNavPolicyChanged" || member == "NotifySchedulePolicyChanged" ||
         member == "OnMessage";
}

void IPCCallbackWorker::Enqueue(const std::string& sender, const std::string& member,
                                GVariant* params) {
  QEL_TRACE();
  // Any process may address a signal to us; only the daemon's are believed.
  if (m_strDaemonOwner.empty() || sender != m_strDaemonOwner) {
    CQELLog::WriteLine("libqel: dropped " + member + " from " + sender + ", not the daemon",
                       LibQELData::QEL_LOG_FAILURE, "", false);
    return;
  }
  if (member == "NotifyLockStatusChanged") {
    // Every older lock state still queued is removed and the new one goes to the front, so the
    // owner sees only the latest value and sees it before any other queued callback.
    for (auto it = m_Queue.begin(); it != m_Queue.end();) {
      if (it->member == member) {
        g_variant_unref(it->params);
        it = m_Queue.erase(it);
      } else {
        ++it;
      }
    }
    m_Queue.push_front({member, g_variant_ref(params)});
  } else if (IsChange(member)) {
    // A change whose member and params equal a queued one adds nothing: two identical
    // NotifyTabNavPolicyChanged () signals leave one entry.
    for (const Queued& queued : m_Queue) {
      if (queued.member == member && g_variant_equal(queued.params, params)) {
        return;
      }
    }
    // The cap applies only to change notifications; lock states and other callbacks are queued
    // regardless of size.
    if (m_Queue.size() >= kMaxQueuedCallbacks) {
      CQELLog::WriteLine("libqel: too many callbacks waiting; dropped " + member,
                         LibQELData::QEL_LOG_FAILURE, "", false);
      return;
    }
    m_Queue.push_back({member, g_variant_ref(params)});
  } else {
    // Other callbacks are neither folded nor capped and keep their arrival order.
    m_Queue.push_back({member, g_variant_ref(params)});
  }
  ScheduleDrain();
}

// Low priority: GDBus hands over each signal in a source of default priority, so a whole burst
// is queued (and folded) before the next callback runs.
void IPCCallbackWorker::ScheduleDrain() {
  QEL_TRACE();
  // A pending idle drain runs soon and schedules the next one itself, so there is nothing to do; a
  // pending timer is reconsidered below, because new entries may be able to go sooner.
  if (m_Queue.empty() || (m_pDrainSource != nullptr && !m_bDrainIsTimer)) {
    return;
  }
  gint64 wait = 0;
  // The drain waits only when every queued entry is a change: then wait is the microseconds left
  // of the hold-off, otherwise zero.
  bool onlyHeld = true;
  for (const Queued& queued : m_Queue) {
    onlyHeld = onlyHeld && IsChange(queued.member);
  }
  if (onlyHeld) {
    wait = m_iChangeAllowedAt - g_get_monotonic_time();
  }
  if (m_pDrainSource != nullptr) {
    if (wait > 0) {
      return;  // the hold-off timer is already set
    }
    g_source_destroy(m_pDrainSource);  // something may go now: do not wait for the timer
    g_source_unref(m_pDrainSource);
  }
  m_bDrainIsTimer = wait > 0;
  // Microseconds are rounded up to whole milliseconds, so 1500 becomes (1500+999)/1000 = 2 ms and
  // the timer never fires before the hold-off ends.
  m_pDrainSource = m_bDrainIsTimer ? g_timeout_source_new(static_cast<guint>((wait + 999) / 1000))
                                   : g_idle_source_new();
  g_source_set_priority(m_pDrainSource, G_PRIORITY_LOW);
  g_source_set_callback(m_pDrainSource, DrainStatic, this, nullptr);
  g_source_attach(m_pDrainSource, m_pContext);
}

gboolean IPCCallbackWorker::DrainStatic(gpointer data) {
  auto* self = static_cast<IPCCallbackWorker*>(data);
  if (self == nullptr) {
    return G_SOURCE_REMOVE;
  }
  // Cleared before DrainOne so the ScheduleDrain that follows makes a fresh source; returning
  // G_SOURCE_REMOVE lets the context drop its own reference.
  g_source_unref(self->m_pDrainSource);
  self->m_pDrainSource = nullptr;
  self->DrainOne();
  self->ScheduleDrain();
  return G_SOURCE_REMOVE;
}

// Delivers the first callback that may go now: anything but a change at once, a change once the
// hold-off after the previous one has passed.
void IPCCallbackWorker::DrainOne() {
  QEL_TRACE();
  // m_iChangeAllowedAt starts at 0, so the first change is allowed at once.
  const bool changeAllowed = g_get_monotonic_time() >= m_iChangeAllowedAt;
  for (auto it = m_Queue.begin(); it != m_Queue.end(); ++it) {
    const bool change = IsChange(it->member);
    if (change && !changeAllowed) {
      continue;
    }
    // The copy takes over the params reference, since erase does not unref it; it is dropped only
    // after Dispatch, which keeps the strings Deliver borrows valid.
    Queued next = *it;
    m_Queue.erase(it);
    Dispatch(next.member, next.params);
    g_variant_unref(next.params);
    if (change) {
      // The next change waits from the end of this delivery: kChangeHoldOffMs * 1000 = 250000
      // microseconds on the monotonic clock.
      m_iChangeAllowedAt = g_get_monotonic_time() + kChangeHoldOffMs * 1000;
    }
    return;
  }
}

// The pending drain is destroyed before the params are released, so DrainStatic cannot run on an
// emptied queue.
void IPCCallbackWorker::ClearQueue() {
  QEL_TRACE();
  if (m_pDrainSource != nullptr) {
    g_source_destroy(m_pDrainSource);
    g_source_unref(m_pDrainSource);
    m_pDrainSource = nullptr;
  }
  for (Queued& queued : m_Queue) {
    g_variant_unref(queued.params);
  }
  m_Queue.clear();
}

void IPCCallbackWorker::Dispatch(const std::string& member, GVariant* params) {
  QEL_TRACE();
  // Read under the mutex once per delivery, so a callback cleared by Stop after this point can
  // still receive this one call.
  IIPCStudentAPICallback* callback = GetCallback();
  if (callback == nullptr) {
    return;
  }
  // Exceptions are caught here so they never unwind through GLib's C dispatch frames; the entry
  // counts as delivered either way.
  try {
    Deliver(callback, member, params);
  } catch (const std::exception& e) {
    CQELLog::WriteLine("libqel: callback " + member + " threw: " + e.what(),
                       LibQELData::QEL_LOG_FAILURE, "", false);
  } catch (...) {
    CQELLog::WriteLine("libqel: callback " + member + " threw", LibQELData::QEL_LOG_FAILURE, "",
                       false);
  }
}

void IPCCallbackWorker::Deliver(IIPCStudentAPICallback* callback, const std::string& member,
                                GVariant* params) {
  QEL_TRACE();
  // Each branch checks the exact signature first, so a signal with a known member but wrong types
  // falls to the unknown case instead of being misread.
  auto is = [params](const char* type) {
    return g_variant_is_of_type(params, G_VARIANT_TYPE(type));
  };
  const gchar* text = nullptr;
  gint32 number = 0;
  gboolean flag = FALSE;
  if (member == "ConnectTeacherCallBack" && is("(si)")) {
    // &s borrows the string from params, which stays referenced until Deliver returns.
    g_variant_get(params, "(&si)", &text, &number);
    callback->ConnectTeacherCallBack(text, number);
  } else if (member == "SearchTeacherCallBack" && is("(as)")) {
    std::list<std::string> teachers;
    GVariantIter* iter = nullptr;
    g_variant_get(params, "(as)", &iter);
    // g_variant_iter_loop frees each previous element itself, so each borrowed string is copied
    // into the list before the next step.
    while (g_variant_iter_loop(iter, "&s", &text)) {
      teachers.emplace_back(text);
    }
    g_variant_iter_free(iter);
    callback->SearchTeacherCallBack(teachers);
  } else if (member == "NotifyLockStatusChanged" && is("(b)")) {
    g_variant_get(params, "(b)", &flag);
    callback->NotifyLockStatusChanged(flag != FALSE);
  } else if (member == "NotifyTabNavPolicyChanged" && is("()")) {
    callback->NotifyTabNavPolicyChanged();
  } else if (member == "NotifySchedulePolicyChanged" && is("()")) {
    callback->NotifySchedulePolicyChanged();
  } else if (member == "NotifyTeacherStatusChanged" && is("(si)")) {
    g_variant_get(params, "(&si)", &text, &number);
    callback->NotifyTeacherStatusChanged(text, number);
  } else if (member == "SearchLocalProgramCallBack" && is("(s)")) {
    g_variant_get(params, "(&s)", &text);
    callback->SearchLocalProgramCallBack(text);
  } else if (member == "OnMessage" && is("(is)")) {
    g_variant_get(params, "(i&s)", &number, &text);
    callback->OnMessage(number, text);
  } else {
    CQELLog::WriteLine("libqel: unknown callback " + member + " " +
                           g_variant_get_type_string(params),
                       LibQELData::QEL_LOG_FAILURE, "", false);
  }
}

}  // namespace IPCAPI
