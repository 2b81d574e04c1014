// The real teacher link in the daemon: which teachers have an address, connecting and closing,
// and what a linked teacher may do, through the same checks and notices as local operations.
#include <glib.h>

#include <set>

#include "IPCStudentAPI.h"
#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"
#include "StudentDaemon.h"
#include "LibQELData.h"
#include "LibQELDataCommon.h"

namespace StudentDaemon {

namespace P = QELStudentProtocol;
using LibQELData::CQELLog;

namespace {

// The failure flag picks the log level; every line gets the daemon's prefix.
void Log(const std::string& text, bool failure) {
  CQELLog::WriteLine("qel-studentd: " + text,
                     failure ? LibQELData::QEL_LOG_FAILURE : LibQELData::QEL_LOG_INFO, "", false);
}

}  // namespace

// A configured address wins over a discovered one: the administrator's word counts.
std::string StudentDaemon::TeacherAddressOf(const std::string& teacher,
                                            const std::vector<TeacherEntry>& list) {
  // The configured list is searched first, so a discovered teacher of the same name never supplies
  // the address.
  for (const TeacherEntry& entry : list) {
    if (entry.name == teacher) {
      return entry.address;
    }
  }
  if (m_pDiscovery) {
    auto found = m_pDiscovery->teachers().find(teacher);
    if (found != m_pDiscovery->teachers().end()) {
      return found->second;
    }
  }
  // Empty when neither the list nor discovery knows this teacher.
  return "";
}

// Adds discovered names that are not already listed. The count starts at the list's size, so a
// list of P::MAX_TEACHERS - 1 entries leaves room for one.
void StudentDaemon::AppendDiscoveredTeachers(const std::vector<TeacherEntry>& list,
                                             GVariantBuilder* names) {
  if (!m_pDiscovery) {
    return;
  }
  std::set<std::string> listed;
  for (const TeacherEntry& entry : list) {
    listed.insert(entry.name);
  }
  guint count = guint(list.size());
  for (const auto& teacher : m_pDiscovery->teachers()) {
    if (count >= P::MAX_TEACHERS) {
      break;
    }
    if (listed.count(teacher.first) != 0) {
      continue;
    }
    g_variant_builder_add(names, "s", teacher.first.c_str());
    ++count;
  }
}

void StudentDaemon::ConnectRealTeacher(const std::string& sender, uid_t uid,
                                       const std::string& teacher,
                                       const std::string& address) {
  QEL_TRACE();
  // Already linked to this teacher: only the caller is told it is connected. There is no reconnect
  // and no broadcast.
  if (m_pTeacherLink->teacher() == teacher && m_pTeacherLink->linked()) {
    m_pClients->EmitToConnection(sender, "ConnectTeacherCallBack",
                                 g_variant_new("(si)", teacher.c_str(),
                                               static_cast<int>(IPCAPI::CONNECTION_CONNECTED)));
    return;
  }
  // Any other link is closed first, and its teacher is announced as closed by this uid.
  CloseTeacherLink(uid);
  Log("connecting to teacher " + teacher + " at " + address, false);
  m_pTeacherLink->Connect(teacher, address, [this, sender, teacher, uid](int status) {
    m_pClients->EmitToConnection(sender, "ConnectTeacherCallBack",
                                 g_variant_new("(si)", teacher.c_str(), status));
    // A close by the student is announced by whoever closed.
    if (status == IPCAPI::CONNECTION_STUDENTCLOSE) {
      return;
    }
    // The new teacher is recorded and told the current lock state at once.
    if (status == IPCAPI::CONNECTION_CONNECTED) {
      m_strConnectedTeacher = teacher;
      m_pTeacherLink->ReportLockState(m_Lock.IsLocked());
    }
    EmitTeacherStatus(uid, teacher, status);
  });
}

void StudentDaemon::CloseTeacherLink(uid_t cause) {
  QEL_TRACE();
  // The teacher of a link that is still connecting is used when none is recorded as connected.
  std::string teacher = m_strConnectedTeacher;
  if (teacher.empty()) {
    teacher = m_pTeacherLink->teacher();
  }
  m_strConnectedTeacher.clear();
  m_pTeacherLink->Close();
  if (!teacher.empty()) {
    EmitTeacherStatus(cause, teacher, IPCAPI::CONNECTION_STUDENTCLOSE);
  }
}

// Status reported by the link itself. TEACHERINFOCHANGED keeps the recorded teacher; every other
// status except CONNECTED clears it.
void StudentDaemon::LinkStatus(const std::string& teacher, int status) {
  QEL_TRACE();
  if (status == IPCAPI::CONNECTION_CONNECTED) {
    m_strConnectedTeacher = teacher;
    m_pTeacherLink->ReportLockState(m_Lock.IsLocked());
  } else if (status != IPCAPI::CONNECTION_TEACHERINFOCHANGED) {
    m_strConnectedTeacher.clear();
  }
  // What the link itself does is the daemon's news, for every program.
  if (m_pClients) {
    // Cause 0: no user caused this change.
    EmitTeacherStatus(0, teacher, status);
  }
}

bool StudentDaemon::TeacherLock(bool locked) {
  QEL_TRACE();
  // Lock notices go out only when SetTeacher reports a change. The value returned is the lock
  // state read afterwards.
  if (m_Lock.SetTeacher(locked)) {
    AnnounceLockState();
  }
  return m_Lock.IsLocked();
}

int StudentDaemon::TeacherTabNavPolicy(const std::string& xml) {
  QEL_TRACE();
  // Programs are notified only when the policy was stored.
  const int result = m_Settings.SaveTabNavPolicy(xml);
  if (result == P::RESULT_OK) {
    Log("the teacher stored the shell's categories", false);
    m_pClients->EmitToAll("NotifyTabNavPolicyChanged", g_variant_new("()"));
  }
  return result;
}

int StudentDaemon::TeacherSchedule(const std::string& xml) {
  QEL_TRACE();
  const int result = m_Settings.SaveSchedule(xml);
  if (result == P::RESULT_OK) {
    Log("the teacher stored the lock schedule", false);
    m_pClients->EmitToAll("NotifySchedulePolicyChanged", g_variant_new("()"));
    // The lock state is checked again against the schedule just stored.
    CheckLockState(true);
  }
  return result;
}

void StudentDaemon::TeacherMessage(const std::string& teacher, const std::string& text) {
  QEL_TRACE();
  Log("message from teacher " + teacher, false);
  m_pClients->EmitToAll("OnMessage", g_variant_new("(is)", P::TEACHER_MESSAGE_CODE, text.c_str()));
}

std::string StudentDaemon::TeacherAddress(const std::string& teacher) {
  std::vector<TeacherEntry> entries;
  std::string error;
  // An unreadable list counts as empty, so a discovered teacher can still be found.
  if (!m_TeacherList.Get(entries, error)) {
    entries.clear();
  }
  return TeacherAddressOf(teacher, entries);
}

bool StudentDaemon::StudentIdentity(std::string& id, std::string& name) {
  LibQELData::CStudentInfoData info;
  if (info.LoadFromFile(m_Options.configDir + LibQELData::STUDENT_INFO) != 0) {
    return false;
  }
  id = info.GetStudentID();
  name = info.GetStudentName();
  // Both id and name must be non-empty.
  return !id.empty() && !name.empty();
}

}  // namespace StudentDaemon
