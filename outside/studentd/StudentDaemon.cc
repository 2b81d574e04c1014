/*
 * Serves the student D-Bus object: the student and control interfaces share one method handler,
 * and per-caller state is kept by unique bus name. The constructor cleans the settings folder,
 * applies the stored USB rule, seeds the lock state from the schedule and creates the teacher
 * link. Export must follow: it creates the reading watch, client registry and discovery, registers
 * both interfaces, subscribes to NameOwnerChanged and starts the lock timer. Calls from a caller
 * the watch reports as not reading are queued in m_HeldCalls and replayed by Reading. NameLeft
 * clears every table of a departed connection, and Later runs one-shot work on the main loop.
 */
#include "StudentDaemon.h"

#include <unistd.h>

#include "ConnectionLog.h"
#include "LibQELDataCommon.h"
#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"
#include "UsbStorageRule.h"
#include "StudentIntrospection.h"

namespace StudentDaemon {

namespace P = QELStudentProtocol;
using LibQELData::CQELLog;

StudentDaemon::StudentDaemon(const DaemonOptions& options)
    : m_Options(options),
      m_PasswordConfig{options.pamService, options.pamConfigDir, options.adminGroup},
      m_Settings(options.configDir),
      m_SecurityLog(options.securityLog),
      m_TeacherList(options.teacherList),
      m_FailedAttempts(options.maxFailures, options.lockoutSeconds),
      m_MessageQuota(P::MESSAGE_BURST, P::MESSAGES_PER_SECOND),
      m_StudentSaveQuota(P::STUDENT_SAVE_BURST, P::STUDENT_SAVES_PER_SECOND) {
  QEL_TRACE();
  // Leftovers of interrupted saves are removed before anything else touches the folder.
  m_Settings.RemoveStaleTemporaries();
  UsbStorageRule(m_Options.polkitRulesDir)
      .ApplyStored(m_Options.configDir + LibQELData::QEL_SYSTEM_SETTING);
  m_Lock.SetSchedule(m_Settings.IsLockedNow(), true);
  // The cast selects the Events base, so the link reports its events back to this daemon.
  m_pTeacherLink = std::make_unique<TeacherConnection>(
      static_cast<TeacherConnection::Events&>(*this), options.teacherCa);
}

StudentDaemon::~StudentDaemon() {
  QEL_TRACE();
  // The timer is removed first, so no lock check runs while members are being torn down.
  if (m_iLockTimer != 0) {
    g_source_remove(m_iLockTimer);
  }
  // A check still in PAM finishes on its thread; its answer finds the cancellation and goes.
  g_cancellable_cancel(m_pCancellable);
  g_object_unref(m_pCancellable);
  // The member is emptied before the sources are removed, and removing a source deletes its
  // LaterCall through the destroy notify.
  const std::set<guint> later = std::move(m_LaterSources);
  m_LaterSources.clear();
  for (guint id : later) {
    g_source_remove(id);
  }
  // The link goes first: ending it may still announce to the programs.
  m_pTeacherLink.reset();
  m_pDiscovery.reset();
  // FreeHeld erases the entry it frees, which ends the loop; the held calls are dropped without an
  // answer.
  while (!m_HeldCalls.empty()) {
    FreeHeld(m_HeldCalls.begin()->first);
  }
  m_pClients.reset();
  m_pWatch.reset();
  // Without a connection, Export never ran, so nothing was registered or subscribed.
  if (m_pConnection == nullptr) {
    return;
  }
  if (m_iNameSubscription != 0) {
    g_dbus_connection_signal_unsubscribe(m_pConnection, m_iNameSubscription);
  }
  if (m_iStudentObject != 0) {
    g_dbus_connection_unregister_object(m_pConnection, m_iStudentObject);
  }
  if (m_iControlObject != 0) {
    g_dbus_connection_unregister_object(m_pConnection, m_iControlObject);
  }
  g_object_unref(m_pConnection);
}

bool StudentDaemon::Export(GDBusConnection* connection) {
  QEL_TRACE();
  m_pConnection = G_DBUS_CONNECTION(g_object_ref(connection));
  m_pWatch = std::make_unique<ReadingWatch>(
      m_pConnection, [this](const std::string& name) { Reading(name); });
  m_pClients = std::make_unique<ClientRegistry>(m_pConnection, *m_pWatch);
  m_pDiscovery = std::make_unique<TeacherDiscovery>();
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(STUDENT_INTROSPECTION, &error);
  if (node == nullptr) {
    CQELLog::WriteLine(std::string("qel-studentd: bad introspection data: ") + error->message,
                       LibQELData::QEL_LOG_FAILURE, "", false);
    g_error_free(error);
    return false;
  }
  // The table is static because GDBus keeps a pointer to it while the objects are registered. Both
  // interfaces share it, and the interface name passed to the handler tells them apart.
  static const GDBusInterfaceVTable vtable = {MethodCallStatic, nullptr, nullptr, {nullptr}};
  m_iStudentObject = g_dbus_connection_register_object(
      m_pConnection, P::STUDENT_OBJECT_PATH,
      g_dbus_node_info_lookup_interface(node, P::STUDENT_INTERFACE), &vtable, this, nullptr,
      &error);
  // The control interface is tried only if the student interface was registered. Otherwise
  // m_iControlObject stays 0, and the check below reports the first call's error.
  if (m_iStudentObject != 0) {
    m_iControlObject = g_dbus_connection_register_object(
        m_pConnection, P::STUDENT_OBJECT_PATH,
        g_dbus_node_info_lookup_interface(node, P::CONTROL_INTERFACE), &vtable, this, nullptr,
        &error);
  }
  g_dbus_node_info_unref(node);
  if (m_iControlObject == 0) {
    CQELLog::WriteLine(std::string("qel-studentd: cannot export the object: ") + error->message,
                       LibQELData::QEL_LOG_FAILURE, "", false);
    g_error_free(error);
    return false;
  }
  // Registrations and authorisations end with the connection that made them.
  m_iNameSubscription = g_dbus_connection_signal_subscribe(
      m_pConnection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, NameOwnerChangedStatic, this,
      nullptr);
  // The timer repeats every lockCheckSeconds, so clock-driven schedule changes are noticed without
  // a new schedule arriving.
  m_iLockTimer = g_timeout_add_seconds(m_Options.lockCheckSeconds, LockCheckStatic, this);
  return true;
}

void StudentDaemon::MethodCallStatic(GDBusConnection*, const gchar* sender, const gchar*,
                                     const gchar* iface, const gchar* method, GVariant* params,
                                     GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StudentDaemon*>(data);
  if (self == nullptr) {
    return;
  }
  const std::string caller = sender != nullptr ? sender : "";
  // Once a caller has queued calls, its later calls are queued as well, even if it reads again, so
  // Reading replays them in their original order.
  if (self->m_pWatch->NotReading(caller) || self->m_HeldCalls.count(caller) != 0) {
    self->Hold(caller, iface, method, params, invocation);
  } else {
    self->Dispatch(caller, iface, method, params, invocation);
  }
}

void StudentDaemon::Dispatch(const std::string& sender, const std::string& iface,
                             const std::string& method, GVariant* params,
                             GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  if (iface == P::CONTROL_INTERFACE) {
    HandleControlCall(sender, method, params, invocation);
  } else {
    HandleStudentCall(sender, method, params, invocation);
  }
}

// The caller does not read its answers: a few calls wait for it to read, the rest get no answer
// at all, which the bus bounds (pending calls per connection).
void StudentDaemon::Hold(const std::string& sender, const std::string& iface,
                         const std::string& method, GVariant* params,
                         GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  std::deque<HeldCall>& held = m_HeldCalls[sender];
  // A dropped call releases the handler's reference to the invocation without a reply. operator[]
  // may leave an empty queue, which Reading or FreeHeld erases later.
  if (held.size() >= kMaxHeldCalls || g_variant_get_size(params) > kMaxHeldParamBytes) {
    g_object_unref(invocation);
    return;
  }
  held.push_back({iface, method, g_variant_ref(params), invocation});
}

// The registry's pending output for this sender is flushed before queued calls are replayed. The
// loop stops as soon as the sender stops reading again.
void StudentDaemon::Reading(const std::string& sender) {
  QEL_TRACE();
  m_pClients->Flush(sender);
  auto it = m_HeldCalls.find(sender);
  while (it != m_HeldCalls.end() && !it->second.empty() && !m_pWatch->NotReading(sender)) {
    // The call is copied before it is popped; Dispatch answers the invocation, and only the params
    // reference is released here.
    HeldCall call = it->second.front();
    it->second.pop_front();
    Dispatch(sender, call.iface, call.method, call.params, call.invocation);
    g_variant_unref(call.params);
    // The sender is looked up again after each dispatch, in case the handler changed m_HeldCalls.
    it = m_HeldCalls.find(sender);
  }
  // Erasing an empty queue lets the sender's later calls be dispatched directly.
  if (it != m_HeldCalls.end() && it->second.empty()) {
    m_HeldCalls.erase(it);
  }
}

void StudentDaemon::FreeHeld(const std::string& sender) {
  QEL_TRACE();
  auto it = m_HeldCalls.find(sender);
  if (it == m_HeldCalls.end()) {
    return;
  }
  for (HeldCall& call : it->second) {
    g_variant_unref(call.params);
    g_object_unref(call.invocation);
  }
  m_HeldCalls.erase(it);
}

void StudentDaemon::NameOwnerChangedStatic(GDBusConnection*, const gchar*, const gchar*,
                                           const gchar*, const gchar*, GVariant* params,
                                           gpointer data) {
  auto* self = static_cast<StudentDaemon*>(data);
  if (self == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) {
    return;
  }
  const gchar* name = nullptr;
  const gchar* oldOwner = nullptr;
  const gchar* newOwner = nullptr;
  g_variant_get(params, "(&s&s&s)", &name, &oldOwner, &newOwner);
  // Only a unique name (starting with ':') that loses its owner means a connection has left;
  // changes of well-known names are ignored.
  if (name[0] == ':' && newOwner[0] == '\0') {
    self->NameLeft(name);
  }
}

// Every per-connection table is cleared, so a departed connection keeps no registrations, held
// calls, failure counts, authorisation or cached uid.
void StudentDaemon::NameLeft(const std::string& name) {
  QEL_TRACE();
  if (HasRegistrations(*m_pClients, name)) {
    LogDisconnected(name, "left the bus");
  }
  m_pClients->RemoveConnection(name);
  m_pWatch->Forget(name);
  FreeHeld(name);
  m_FailedAttempts.ForgetConnection(name);
  m_AuthorisedConnections.erase(name);
  m_CallerUids.erase(name);
}

// A unique name is never given to another connection, so its user is asked for once.
bool StudentDaemon::CallerUid(const std::string& sender, uid_t& uid) {
  QEL_TRACE();
  auto known = m_CallerUids.find(sender);
  if (known != m_CallerUids.end()) {
    uid = known->second;
    return true;
  }
  GError* error = nullptr;
  // The bus is asked synchronously, which blocks the main loop for up to CALL_TIMEOUT_MS. A failed
  // lookup is not cached, so the next call asks again.
  GVariant* reply = g_dbus_connection_call_sync(
      m_pConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixUser", g_variant_new("(s)", sender.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, P::CALL_TIMEOUT_MS, nullptr, &error);
  if (reply == nullptr) {
    CQELLog::WriteLine("qel-studentd: cannot learn the user of " + sender + ": " +
                           error->message,
                       LibQELData::QEL_LOG_FAILURE, "", false);
    g_error_free(error);
    return false;
  }
  guint32 value = 0;
  g_variant_get(reply, "(u)", &value);
  g_variant_unref(reply);
  uid = static_cast<uid_t>(value);
  m_CallerUids[sender] = uid;
  return true;
}

bool StudentDaemon::IsAdministrator(const std::string& sender, uid_t uid) const {
  QEL_TRACE();
  // Authorisation is kept per connection, not per uid; NameLeft erases it when the connection
  // goes.
  return uid == 0 || m_AuthorisedConnections.count(sender) != 0;
}

void StudentDaemon::LogRefusal(const std::string& method, const std::string& sender, uid_t uid,
                               const std::string& why) {
  QEL_TRACE();
  // The line goes through SecurityLog::Refusal, so it is rate-limited per uid and never limited
  // for root.
  m_SecurityLog.Refusal(uid, "qel-studentd: refused " + method + " from " + sender + " (uid " +
                                 std::to_string(uid) + "): " + why);
}

void StudentDaemon::ReturnResult(GDBusMethodInvocation* invocation, int result) {
  QEL_TRACE();
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(i)", result));
}

// The client registry and the teacher link are both optional here, since they may be absent before
// Export or after the destructor resets them.
void StudentDaemon::AnnounceLockState() {
  QEL_TRACE();
  const bool locked = m_Lock.IsLocked();
  CQELLog::WriteLine(std::string("qel-studentd: the machine is ") +
                         (locked ? "locked" : "unlocked") + " (decided by the " +
                         m_Lock.DecidedBy() + ")",
                     LibQELData::QEL_LOG_INFO, "", false);
  if (m_pClients) {
    m_pClients->EmitToAll("NotifyLockStatusChanged", g_variant_new("(b)", locked));
  }
  if (m_pTeacherLink) {
    m_pTeacherLink->ReportLockState(locked);
  }
}

gboolean StudentDaemon::LockCheckStatic(gpointer data) {
  auto* self = static_cast<StudentDaemon*>(data);
  if (self == nullptr) {
    return G_SOURCE_REMOVE;
  }
  self->CheckLockState(false);
  // Returning G_SOURCE_CONTINUE keeps the timer running until the destructor removes it.
  return G_SOURCE_CONTINUE;
}

struct StudentDaemon::LaterCall {
  StudentDaemon* daemon;
  guint source;
  std::function<void()> work;
};

void StudentDaemon::Later(Wait unit, guint amount, std::function<void()> work) {
  // The LaterCall is freed by the destroy notify when its source is removed, either after
  // LaterStatic returns or by g_source_remove in the destructor. amount is ignored for Wait::Idle.
  // Example: Later(Wait::Milliseconds, 250, f) runs f once, about 250 ms later.
  auto* call = new LaterCall{this, 0, std::move(work)};
  const GDestroyNotify free = [](gpointer data) { delete static_cast<LaterCall*>(data); };
  switch (unit) {
    case Wait::Idle:
      call->source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, LaterStatic, call, free);
      break;
    case Wait::Milliseconds:
      call->source = g_timeout_add_full(G_PRIORITY_DEFAULT, amount, LaterStatic, call, free);
      break;
    case Wait::Seconds:
      call->source = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, amount, LaterStatic, call,
                                                free);
      break;
  }
  // The source cannot fire before control returns to the main loop, so call->source is already set
  // when LaterStatic reads it.
  m_LaterSources.insert(call->source);
}

gboolean StudentDaemon::LaterStatic(gpointer data) {
  auto* call = static_cast<LaterCall*>(data);
  // The id is erased before the work runs, so the work may schedule further Later calls, and the
  // destructor never removes a source that has already fired.
  call->daemon->m_LaterSources.erase(call->source);
  call->work();
  return G_SOURCE_REMOVE;
}

// A schedule locks and unlocks by the clock too, not only when a new one arrives.
void StudentDaemon::CheckLockState(bool stored) {
  QEL_TRACE();
  // The state is announced only when SetSchedule returns true; the periodic timer passes stored as
  // false.
  if (m_Lock.SetSchedule(m_Settings.IsLockedNow(), stored)) {
    AnnounceLockState();
  }
}

}  // namespace StudentDaemon
