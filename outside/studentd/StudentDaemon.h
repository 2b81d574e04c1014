// The student daemon: the object programs call through libqel.so, and the control object.
//
// Single-threaded: everything runs in the main loop of the process, except the PAM conversation,
// which runs on a worker thread and reports back to the main loop, and the count of what is sent
// (ReadingWatch). Work the daemon leaves for later (Later) and the password checks on their
// threads (m_pCancellable) end with the daemon: teardown removes the one and cancels the other,
// so no callback reaches a daemon that is gone. Nothing here waits for a program: answers are method replies, callbacks are
// unicast signals (ClientRegistry). The only blocking call goes to the bus itself (the caller's
// user id, once per connection). A connection that does not read what it is sent gets nothing
// more: its calls wait (at most kMaxHeldCalls of them) until it reads, further ones get no answer.
//
// Who may do what: the guarded settings (tab navigation, schedule, hardware) need a caller that
// runs as root or whose bus connection has passed VerifyUserPassword for an administrator; that
// authorisation ends when the connection leaves the bus. The student information may be set by
// anyone only while it is incomplete; the favorites and the look by anyone, at a bounded rate.
// The control interface is for root.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CallQuota.h"
#include "ClientRegistry.h"
#include "DaemonOptions.h"
#include "FailedAttempts.h"
#include "LockState.h"
#include "PasswordCheck.h"
#include "ReadingWatch.h"
#include "SecurityLog.h"
#include "SettingsStore.h"
#include "TeacherConnection.h"
#include "TeacherList.h"
#include "TeacherDiscovery.h"

namespace StudentDaemon {

class StudentDaemon : private TeacherConnection::Events {
 public:
  // One password check on its way (StudentMethods.cc).
  struct PasswordCheckJob;

  explicit StudentDaemon(const DaemonOptions& options);
  ~StudentDaemon();
  StudentDaemon(const StudentDaemon&) = delete;
  StudentDaemon& operator=(const StudentDaemon&) = delete;

  // Registers both objects on connection; call before the bus name is owned.
  bool Export(GDBusConnection* connection);

 private:
  // Dispatch and identity (StudentDaemon.cc).
  static void MethodCallStatic(GDBusConnection*, const gchar* sender, const gchar* path,
                               const gchar* iface, const gchar* method, GVariant* params,
                               GDBusMethodInvocation* invocation, gpointer data);
  void Dispatch(const std::string& sender, const std::string& iface, const std::string& method,
                GVariant* params, GDBusMethodInvocation* invocation);
  void Hold(const std::string& sender, const std::string& iface, const std::string& method,
            GVariant* params, GDBusMethodInvocation* invocation);
  void Reading(const std::string& sender);
  void FreeHeld(const std::string& sender);
  static void NameOwnerChangedStatic(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar*, GVariant* params, gpointer data);
  static gboolean LockCheckStatic(gpointer data);
  void NameLeft(const std::string& name);
  bool CallerUid(const std::string& sender, uid_t& uid);
  bool IsAdministrator(const std::string& sender, uid_t uid) const;
  void LogRefusal(const std::string& method, const std::string& sender, uid_t uid,
                  const std::string& why);
  static void ReturnResult(GDBusMethodInvocation* invocation, int result);
  // Tells every program the machine's lock state, with a log line naming what decided it.
  void AnnounceLockState();
  // Feeds the schedule's answer now to the lock state; stored: a new schedule was just saved.
  void CheckLockState(bool stored);

  // The programs' interface (StudentMethods.cc).
  void HandleStudentCall(const std::string& sender, const std::string& method, GVariant* params,
                         GDBusMethodInvocation* invocation);
  int Register(const std::string& sender, GVariant* params);
  int Unregister(const std::string& sender, GVariant* params);
  void SearchTeacher(const std::string& sender, GDBusMethodInvocation* invocation);
  void ConnectTeacher(const std::string& sender, GVariant* params,
                      GDBusMethodInvocation* invocation);
  void FinishConnect(const std::string& sender, uid_t uid, const std::string& teacher);
  // A teacher status that a caller's own call caused: always to the caller's programs, to other
  // users' programs (their balloons) only within kOtherUsersNoticeSeconds per causing user.
  void EmitTeacherStatus(uid_t cause, const std::string& teacher, int state);
  void GetConnectedTeacher(GDBusMethodInvocation* invocation);
  void GetLockStatus(GDBusMethodInvocation* invocation);
  void DisconnectStudent(const std::string& sender, GDBusMethodInvocation* invocation);
  void PostMessage(GVariant* params, GDBusMethodInvocation* invocation);
  void SaveStudentInfo(const std::string& sender, GVariant* params,
                       GDBusMethodInvocation* invocation);
  void SaveGuarded(const std::string& sender, const std::string& method, GVariant* params,
                   GDBusMethodInvocation* invocation);
  void VerifyUserPassword(const std::string& sender, GVariant* params,
                          GDBusMethodInvocation* invocation);
  void StartPasswordCheck(const std::shared_ptr<PasswordCheckJob>& job);
  static void PasswordCheckedStatic(GObject*, GAsyncResult* result, gpointer data);
  // Answers invocation, which it takes over.
  void FinishPasswordCheck(const std::string& sender, uid_t uid, const std::string& target,
                           bool accepted, GDBusMethodInvocation* invocation);
  bool WithinQuota(const std::string& method, const std::string& sender,
                   GDBusMethodInvocation* invocation);
  bool WithinQuota(CallQuota& quota, const std::string& method, const std::string& sender,
                   GDBusMethodInvocation* invocation);
  void SaveStudentSetting(const std::string& method, GVariant* params,
                          GDBusMethodInvocation* invocation);

  // Runs work once on the main loop: when idle, or after amount milliseconds or seconds. Work
  // that has not run when the daemon goes is dropped with it (its captures freed, unrun).
  enum class Wait { Idle, Milliseconds, Seconds };
  void Later(Wait unit, guint amount, std::function<void()> work);
  struct LaterCall;
  static gboolean LaterStatic(gpointer data);

  struct HeldCall {
    std::string iface;
    std::string method;
    GVariant* params;                   // a reference of ours
    GDBusMethodInvocation* invocation;  // ours until answered
  };
  static constexpr size_t kMaxHeldCalls = 4;
  static constexpr gsize kMaxHeldParamBytes = 64 * 1024;

  static constexpr int kOtherUsersNoticeSeconds = 10;

  // Password checks one user may have running at once.
  static constexpr int kMaxPasswordChecksPerUser = 2;

  // The real teacher link (TeacherLinkMethods.cc): teachers with an address, configured or
  // discovered, and what the teacher may do over the link.
  std::string TeacherAddressOf(const std::string& teacher, const std::vector<TeacherEntry>& list);
  void AppendDiscoveredTeachers(const std::vector<TeacherEntry>& list, GVariantBuilder* names);
  void ConnectRealTeacher(const std::string& sender, uid_t uid, const std::string& teacher,
                          const std::string& address);
  // Ends the current link, real or simulated; the programs hear CONNECTION_STUDENTCLOSE, caused
  // by the user cause (0: the daemon itself).
  void CloseTeacherLink(uid_t cause = 0);
  void LinkStatus(const std::string& teacher, int status) override;
  bool TeacherLock(bool locked) override;
  int TeacherTabNavPolicy(const std::string& xml) override;
  int TeacherSchedule(const std::string& xml) override;
  void TeacherMessage(const std::string& teacher, const std::string& text) override;
  std::string TeacherAddress(const std::string& teacher) override;
  bool StudentIdentity(std::string& id, std::string& name) override;

  // The control interface (ControlMethods.cc).
  void HandleControlCall(const std::string& sender, const std::string& method, GVariant* params,
                         GDBusMethodInvocation* invocation);
  int Control(const std::string& method, GVariant* params);

  const DaemonOptions m_Options;
  const PasswordCheckConfig m_PasswordConfig;
  GDBusConnection* m_pConnection = nullptr;
  guint m_iStudentObject = 0;
  guint m_iControlObject = 0;
  guint m_iNameSubscription = 0;
  guint m_iLockTimer = 0;
  std::set<guint> m_LaterSources;  // of Later, until they run
  GCancellable* m_pCancellable = g_cancellable_new();  // the password checks on worker threads
  std::unique_ptr<ReadingWatch> m_pWatch;  // before the registry, which uses it
  std::unique_ptr<ClientRegistry> m_pClients;
  std::map<std::string, std::deque<HeldCall>> m_HeldCalls;  // by connection that does not read
  SettingsStore m_Settings;
  SecurityLog m_SecurityLog;
  TeacherListCache m_TeacherList;
  FailedAttempts m_FailedAttempts;
  CallQuota m_MessageQuota;
  CallQuota m_StudentSaveQuota;
  std::map<uid_t, int> m_PasswordChecksRunning;
  std::map<std::string, uid_t> m_CallerUids;  // by unique name, until the connection leaves
  std::map<uid_t, gint64> m_LastNoticeToOthers;  // monotonic seconds, by causing user
  std::set<std::string> m_AuthorisedConnections;  // unique names that passed the password check
  std::string m_strConnectedTeacher;              // empty: none
  LockState m_Lock{false};                        // the machine's one lock state
  std::unique_ptr<TeacherDiscovery> m_pDiscovery;  // from Export on
  std::unique_ptr<TeacherConnection> m_pTeacherLink;
};

}  // namespace StudentDaemon
