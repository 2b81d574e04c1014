// The operations programs call through libqel.so.
#include <cstring>
#include <memory>
#include <vector>

#include "ConnectionLog.h"
#include "IPCStudentAPI.h"
#include "LibQELDataCommon.h"
#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"
#include "StudentDaemon.h"
#include "TeacherList.h"
#include "UsbStorageRule.h"

namespace StudentDaemon {

namespace P = QELStudentProtocol;
using LibQELData::CQELLog;

namespace {

// A call answered later: answered once, or dropped unanswered when the daemon goes first.
class DelayedReply {
 public:
  explicit DelayedReply(GDBusMethodInvocation* invocation) : m_pInvocation(invocation) {}
  ~DelayedReply() {
    if (m_pInvocation != nullptr) {
      g_object_unref(m_pInvocation);
    }
  }
  DelayedReply(const DelayedReply&) = delete;
  DelayedReply& operator=(const DelayedReply&) = delete;
  void Send(int result) {
    g_dbus_method_invocation_return_value(m_pInvocation, g_variant_new("(i)", result));
    m_pInvocation = nullptr;
  }

 private:
  GDBusMethodInvocation* m_pInvocation;  // ours until answered
};

}  // namespace

void StudentDaemon::HandleStudentCall(const std::string& sender, const std::string& method,
                                      GVariant* params, GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  if (method == "Register") {
    ReturnResult(invocation, Register(sender, params));
  } else if (method == "Unregister") {
    ReturnResult(invocation, Unregister(sender, params));
  } else if (method == "SearchTeacher") {
    SearchTeacher(sender, invocation);
  } else if (method == "ConnectTeacher") {
    if (WithinQuota("ConnectTeacher", sender, invocation)) {
      ConnectTeacher(sender, params, invocation);
    }
  } else if (method == "GetConnectedTeacher") {
    GetConnectedTeacher(invocation);
  } else if (method == "GetLockStatus") {
    GetLockStatus(invocation);
  } else if (method == "DisconnectStudent") {
    DisconnectStudent(sender, invocation);
  } else if (method == "PostMessage") {
    if (WithinQuota("PostMessage", sender, invocation)) {
      PostMessage(params, invocation);
    }
  } else if (method == "SaveStudentInfo") {
    SaveStudentInfo(sender, params, invocation);
  } else if (method == "VerifyUserPassword") {
    VerifyUserPassword(sender, params, invocation);
  } else if (method == "SaveFavorite" || method == "SaveTheme") {
    if (WithinQuota(m_StudentSaveQuota, method, sender, invocation)) {
      SaveStudentSetting(method, params, invocation);
    }
  } else {
    SaveGuarded(sender, method, params, invocation);
  }
}

// Calls that fan out to every program count against the caller's quota; over it, the caller is
// answered at once and nothing is sent.
bool StudentDaemon::WithinQuota(const std::string& method, const std::string& sender,
                                GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  return WithinQuota(m_MessageQuota, method, sender, invocation);
}

bool StudentDaemon::WithinQuota(CallQuota& quota, const std::string& method,
                                const std::string& sender, GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  uid_t uid = 0;
  if (!CallerUid(sender, uid)) {
    ReturnResult(invocation, P::RESULT_INVALID);
    return false;
  }
  if (quota.Take(uid, g_get_monotonic_time())) {
    return true;
  }
  LogRefusal(method, sender, uid, "too many calls in a short time");
  ReturnResult(invocation, P::RESULT_LIMIT_REACHED);
  return false;
}

int StudentDaemon::Register(const std::string& sender, GVariant* params) {
  QEL_TRACE();
  const gchar* path = nullptr;
  g_variant_get(params, "(&o)", &path);
  uid_t uid = 0;
  const bool known = HasRegistrations(*m_pClients, sender);
  int result = CallerUid(sender, uid) ? m_pClients->Add(sender, uid, path) : P::RESULT_INVALID;
  if (result == P::RESULT_OK && !known) {
    LogConnected(sender, uid);
  }
  if (result != P::RESULT_OK) {
    // The caller's path is cut: it may be as long as a bus message.
    LogRefusal("Register", sender, uid,
               std::string(path).substr(0, P::MAX_CLIENT_PATH_BYTES) + ": result " +
                   std::to_string(result));
  }
  return result;
}

int StudentDaemon::Unregister(const std::string& sender, GVariant* params) {
  QEL_TRACE();
  const gchar* path = nullptr;
  g_variant_get(params, "(&o)", &path);
  const bool known = HasRegistrations(*m_pClients, sender);
  m_pClients->Remove(sender, path);
  if (known && !HasRegistrations(*m_pClients, sender)) {
    LogDisconnected(sender, "unregistered");
  }
  return P::RESULT_OK;
}

void StudentDaemon::SearchTeacher(const std::string& sender, GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  std::vector<TeacherEntry> entries;
  std::string error;
  int result = P::RESULT_OK;
  if (!m_TeacherList.Get(entries, error)) {
    CQELLog::WriteLine("qel-studentd: teacher list " + m_Options.teacherList + ": " + error,
                       LibQELData::QEL_LOG_FAILURE, "", false);
    result = P::RESULT_INVALID;
  }
  ReturnResult(invocation, result);
  // The answer still comes, empty on a bad list, so a waiting program can offer a new search.
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
  for (const TeacherEntry& entry : entries) {
    g_variant_builder_add(&names, "s", entry.name.c_str());
  }
  AppendDiscoveredTeachers(entries, &names);
  m_pClients->EmitToConnection(sender, "SearchTeacherCallBack", g_variant_new("(as)", &names));
}

void StudentDaemon::ConnectTeacher(const std::string& sender, GVariant* params,
                                   GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  const gchar* teacher = nullptr;
  g_variant_get(params, "(&s)", &teacher);
  if (teacher[0] == '\0' || strlen(teacher) > P::MAX_NAME_BYTES) {
    ReturnResult(invocation, P::RESULT_INVALID);
    const std::string shown = teacher[0] == '\0' ? "" : "(too long)";
    m_pClients->EmitToConnection(
        sender, "ConnectTeacherCallBack",
        g_variant_new("(si)", shown.c_str(), static_cast<int>(IPCAPI::CONNECTION_INVALIDARG)));
    return;
  }
  uid_t uid = 0;
  if (!CallerUid(sender, uid)) {
    ReturnResult(invocation, P::RESULT_INVALID);
    return;
  }
  ReturnResult(invocation, P::RESULT_OK);
  // The attempt ends after the answer, as a real connection would; its user's session hears how
  // even when the program that asked has ended meanwhile (uid is learnt now for that reason).
  Later(Wait::Idle, 0, [this, sender, uid, name = std::string(teacher)] {
    FinishConnect(sender, uid, name);
  });
}

void StudentDaemon::FinishConnect(const std::string& sender, uid_t uid,
                                  const std::string& teacher) {
  QEL_TRACE();
  std::vector<TeacherEntry> entries;
  std::string error;
  int state = IPCAPI::CONNECTION_INVALIDARG;  // a name the daemon does not know
  bool simulated = false;
  if (!m_TeacherList.Get(entries, error)) {
    entries.clear();
  }
  for (const TeacherEntry& entry : entries) {
    if (entry.name == teacher && entry.address.empty()) {
      state = entry.connectResult;
      simulated = true;
      break;
    }
  }
  if (!simulated) {
    const std::string address = TeacherAddressOf(teacher, entries);
    if (!address.empty()) {
      ConnectRealTeacher(sender, uid, teacher, address);
      return;
    }
  }
  if (state == IPCAPI::CONNECTION_CONNECTED) {
    if (m_strConnectedTeacher != teacher || !m_pTeacherLink->teacher().empty()) {
      CloseTeacherLink(uid);
    }
    m_strConnectedTeacher = teacher;
  }
  m_pClients->EmitToConnection(sender, "ConnectTeacherCallBack",
                               g_variant_new("(si)", teacher.c_str(), state));
  EmitTeacherStatus(uid, teacher, state);
}

void StudentDaemon::EmitTeacherStatus(uid_t cause, const std::string& teacher, int state) {
  QEL_TRACE();
  GVariant* params = g_variant_ref_sink(g_variant_new("(si)", teacher.c_str(), state));
  if (cause == 0) {
    m_pClients->EmitToAll("NotifyTeacherStatusChanged", params);
  } else {
    m_pClients->EmitToUser(cause, false, "NotifyTeacherStatusChanged", params);
    const gint64 now = g_get_monotonic_time() / G_USEC_PER_SEC;
    auto last = m_LastNoticeToOthers.find(cause);
    if (last == m_LastNoticeToOthers.end() || now - last->second >= kOtherUsersNoticeSeconds) {
      m_LastNoticeToOthers[cause] = now;
      m_pClients->EmitToUser(cause, true, "NotifyTeacherStatusChanged", params);
    }
  }
  g_variant_unref(params);
}

void StudentDaemon::GetConnectedTeacher(GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  // Status 1 tells the caller that no teacher is connected.
  const int status = m_strConnectedTeacher.empty() ? 1 : IPCAPI::CONNECTION_CONNECTED;
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(si)", m_strConnectedTeacher.c_str(), status));
}

// Any program may ask, so one that starts while the machine is locked knows it at once.
void StudentDaemon::GetLockStatus(GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", m_Lock.IsLocked()));
}

void StudentDaemon::DisconnectStudent(const std::string& sender,
                                      GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  ReturnResult(invocation, P::RESULT_OK);
  uid_t uid = 0;
  if (!CallerUid(sender, uid)) {
    return;
  }
  CloseTeacherLink(uid);
}

void StudentDaemon::PostMessage(GVariant* params, GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  gint32 code = 0;
  const gchar* text = nullptr;
  g_variant_get(params, "(i&s)", &code, &text);
  // The codes from TEACHER_MESSAGE_CODE on are the daemon's own: no program may pose as the
  // teacher.
  if (strlen(text) > P::MAX_MESSAGE_BYTES || code >= P::TEACHER_MESSAGE_CODE) {
    ReturnResult(invocation, P::RESULT_INVALID);
    return;
  }
  ReturnResult(invocation, P::RESULT_OK);
  m_pClients->EmitToAll("OnMessage", g_variant_new("(is)", code, text));
}

void StudentDaemon::SaveStudentInfo(const std::string& sender, GVariant* params,
                                    GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  const gchar* xml = nullptr;
  g_variant_get(params, "(&s)", &xml);
  uid_t uid = 0;
  if (!CallerUid(sender, uid)) {
    ReturnResult(invocation, P::RESULT_NOT_AUTHORISED);
    return;
  }
  // Once complete, the identity is the administrator's to change, not the next student's.
  if (!IsAdministrator(sender, uid) && m_Settings.IsStudentInfoComplete()) {
    LogRefusal("SaveStudentInfo", sender, uid, "the student information is already complete");
    ReturnResult(invocation, P::RESULT_STUDENT_INFO_LOCKED);
    return;
  }
  ReturnResult(invocation, m_Settings.SaveStudentInfo(xml));
}

// Open to every user: what a student may change for the whole machine's students.
void StudentDaemon::SaveStudentSetting(const std::string& method, GVariant* params,
                                       GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  const gchar* xml = nullptr;
  g_variant_get(params, "(&s)", &xml);
  ReturnResult(invocation, method == "SaveFavorite" ? m_Settings.SaveFavorite(xml)
                                                    : m_Settings.SaveTheme(xml));
}

void StudentDaemon::SaveGuarded(const std::string& sender, const std::string& method,
                                GVariant* params, GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  const gchar* xml = nullptr;
  g_variant_get(params, "(&s)", &xml);
  uid_t uid = 0;
  if (!CallerUid(sender, uid) || !IsAdministrator(sender, uid)) {
    LogRefusal(method, sender, uid, "not root and not an authenticated administrator");
    ReturnResult(invocation, P::RESULT_NOT_AUTHORISED);
    return;
  }
  int result = P::RESULT_INVALID;
  if (method == "SaveLocalTabNavPolicy") {
    result = m_Settings.SaveTabNavPolicy(xml);
  } else if (method == "SaveLocalSchedulePolicy") {
    result = m_Settings.SaveSchedule(xml);
  } else if (method == "HardWareControl") {
    result = m_Settings.SaveSystemSetting(xml);
    // In effect before the caller hears that it is stored.
    if (result == P::RESULT_OK) {
      UsbStorageRule(m_Options.polkitRulesDir)
          .ApplyStored(m_Options.configDir + LibQELData::QEL_SYSTEM_SETTING);
    }
  }
  ReturnResult(invocation, result);
  if (result != P::RESULT_OK) {
    return;
  }
  if (method == "SaveLocalTabNavPolicy") {
    m_pClients->EmitToAll("NotifyTabNavPolicyChanged", g_variant_new("()"));
  } else if (method == "SaveLocalSchedulePolicy") {
    m_pClients->EmitToAll("NotifySchedulePolicyChanged", g_variant_new("()"));
    CheckLockState(true);
  }
}

// Read by the worker thread while PAM runs; the main loop leaves it alone until the answer.
struct StudentDaemon::PasswordCheckJob {
  PasswordCheckConfig config;
  std::string sender;
  uid_t uid;
  std::string user;
  std::string password;
  GDBusMethodInvocation* invocation;  // ours until answered; dropped unanswered at teardown

  ~PasswordCheckJob() {
    // Not left in freed memory.
    volatile char* p = password.empty() ? nullptr : &password[0];
    for (size_t i = 0; p != nullptr && i < password.size(); ++i) {
      p[i] = 0;
    }
    if (invocation != nullptr) {
      g_object_unref(invocation);
    }
  }
};

namespace {

using JobRef = std::shared_ptr<StudentDaemon::PasswordCheckJob>;

// On a worker thread: PAM may be slow, and the daemon must keep answering meanwhile. PAM cannot
// be interrupted, so a cancelled check runs to its end and its answer is dropped.
void CheckPasswordThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  const StudentDaemon::PasswordCheckJob& job = **static_cast<JobRef*>(data);
  g_task_return_boolean(task, CheckAdministratorPassword(job.config, job.user, job.password));
}

}  // namespace

void StudentDaemon::VerifyUserPassword(const std::string& sender, GVariant* params,
                                       GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  const gchar* user = nullptr;
  const gchar* password = nullptr;
  g_variant_get(params, "(&s&s)", &user, &password);
  uid_t uid = 0;
  if (!CallerUid(sender, uid)) {
    ReturnResult(invocation, P::RESULT_PASSWORD_REFUSED);
    return;
  }
  // The account is bounded before it becomes a key of the failure table.
  const std::string target = std::string(user).substr(0, P::MAX_NAME_BYTES + 1);
  const long long now = g_get_monotonic_time() / G_USEC_PER_SEC;
  if (m_FailedAttempts.IsLockedOut(sender, target, now) ||
      m_PasswordChecksRunning[uid] >= kMaxPasswordChecksPerUser) {
    LogRefusal("VerifyUserPassword", sender, uid, "too many failed or running attempts");
    ReturnResult(invocation, P::RESULT_TOO_MANY_ATTEMPTS);
    return;
  }
  const bool slowed = m_FailedAttempts.IsSlowed(uid, now);
  // Counted as failed until PAM says otherwise, so parallel attempts cannot slip past the limit.
  m_FailedAttempts.RecordFailure(uid, sender, target, now);
  if (target.size() > P::MAX_NAME_BYTES || strlen(password) > P::MAX_PASSWORD_BYTES) {
    FinishPasswordCheck(sender, uid, target, false, invocation);
    return;
  }
  ++m_PasswordChecksRunning[uid];
  std::shared_ptr<PasswordCheckJob> job(
      new PasswordCheckJob{m_PasswordConfig, sender, uid, target, password, invocation});
  if (!slowed) {
    StartPasswordCheck(job);
    return;
  }
  m_SecurityLog.PasswordCheck(uid, "qel-studentd: password check of " + target + " from " +
                                     sender + " (uid " + std::to_string(uid) + ") waits " +
                                     std::to_string(m_Options.slowSeconds) +
                                     " s: too many failures of this user");
  Later(Wait::Seconds, static_cast<guint>(m_Options.slowSeconds),
        [this, job] { StartPasswordCheck(job); });
}

void StudentDaemon::StartPasswordCheck(const std::shared_ptr<PasswordCheckJob>& job) {
  QEL_TRACE();
  GTask* task = g_task_new(nullptr, m_pCancellable, PasswordCheckedStatic, this);
  g_task_set_task_data(task, new JobRef(job),
                       [](gpointer data) { delete static_cast<JobRef*>(data); });
  g_task_run_in_thread(task, CheckPasswordThread);
  g_object_unref(task);
}

void StudentDaemon::PasswordCheckedStatic(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  const bool accepted = g_task_propagate_boolean(G_TASK(result), &error);
  if (error != nullptr) {
    // Cancelled: the daemon is gone, and the job goes with the task.
    g_error_free(error);
    return;
  }
  auto* self = static_cast<StudentDaemon*>(data);
  PasswordCheckJob& job = **static_cast<JobRef*>(g_task_get_task_data(G_TASK(result)));
  if (--self->m_PasswordChecksRunning[job.uid] <= 0) {
    self->m_PasswordChecksRunning.erase(job.uid);
  }
  GDBusMethodInvocation* invocation = job.invocation;
  job.invocation = nullptr;
  self->FinishPasswordCheck(job.sender, job.uid, job.user, accepted, invocation);
}

void StudentDaemon::FinishPasswordCheck(const std::string& sender, uid_t uid,
                                        const std::string& target, bool accepted,
                                        GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  if (accepted) {
    m_FailedAttempts.RecordSuccess(uid, sender, target);
    // A caller that left the bus while PAM checked (its user is forgotten then) is not
    // authorised: its name is never given again, so the authorisation would be kept forever.
    const bool present = m_CallerUids.count(sender) != 0;
    if (present) {
      m_AuthorisedConnections.insert(sender);
    }
    m_SecurityLog.PasswordCheck(uid, "qel-studentd: administrator " + target +
                                         " authenticated on " + sender + " (uid " +
                                         std::to_string(uid) + ")" +
                                         (present ? "" : ", which has left the bus: not kept"));
    ReturnResult(invocation, P::RESULT_OK);
    return;
  }
  // The account is the caller's text: bounded before, and escaped by the log.
  m_SecurityLog.PasswordCheck(uid, "qel-studentd: password check of " + target + " from " +
                                       sender + " (uid " + std::to_string(uid) +
                                       ") refused: wrong password or not an administrator");
  auto reply = std::make_shared<DelayedReply>(invocation);
  Later(Wait::Milliseconds, static_cast<guint>(m_Options.failDelayMs),
        [reply] { reply->Send(P::RESULT_PASSWORD_REFUSED); });
}

}  // namespace StudentDaemon
