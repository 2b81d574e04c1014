// The control interface: notifications on demand and the teacher list, for tests, demonstrations
// and an administrator's shell.
#include <unistd.h>

#include <cstring>

#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"
#include "StudentDaemon.h"
#include "TeacherList.h"

namespace StudentDaemon {

namespace P = QELStudentProtocol;
using LibQELData::CQELLog;

void StudentDaemon::HandleControlCall(const std::string& sender, const std::string& method,
                                      GVariant* params, GDBusMethodInvocation* invocation) {
  QEL_TRACE();
  uid_t uid = 0;
  // Only uid 0 passes; a caller whose uid cannot be found is refused as well.
  if (!CallerUid(sender, uid) || uid != 0) {
    LogRefusal(method, sender, uid, "the control interface is for root");
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.AccessDenied",
                                               "The control interface is for root only");
    return;
  }
  // ListClients is the one method whose reply is not a result code: an array of (connection,
  // object path) pairs, one per registration.
  if (method == "ListClients") {
    GVariantBuilder clients;
    g_variant_builder_init(&clients, G_VARIANT_TYPE("a(so)"));
    for (const auto& client : m_pClients->List()) {
      g_variant_builder_add(&clients, "(so)", client.first.c_str(), client.second.c_str());
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(so))", &clients));
    return;
  }
  // Every other control method answers with the result from Control.
  ReturnResult(invocation, Control(method, params));
}

// Returns a protocol result; any method name not handled here gives RESULT_INVALID.
int StudentDaemon::Control(const std::string& method, GVariant* params) {
  QEL_TRACE();
  if (method == "SetLockStatus") {
    gboolean locked = FALSE;
    g_variant_get(params, "(b)", &locked);
    // The control tool's lock holds until the schedule next changes. Announced even when the
    // state stays, so the tool's user sees every program answer.
    m_Lock.SetControl(locked);
    AnnounceLockState();
  } else if (method == "EmitLockStatusChanged") {
    gboolean locked = FALSE;
    g_variant_get(params, "(b)", &locked);
    // Only what programs are told; the stored schedule decides the next real change.
    m_pClients->EmitToAll("NotifyLockStatusChanged", g_variant_new("(b)", locked));
  } else if (method == "EmitTabNavPolicyChanged") {
    m_pClients->EmitToAll("NotifyTabNavPolicyChanged", g_variant_new("()"));
  } else if (method == "EmitSchedulePolicyChanged") {
    m_pClients->EmitToAll("NotifySchedulePolicyChanged", g_variant_new("()"));
  } else if (method == "EmitTeacherStatusChanged") {
    // The call's own argument tuple goes out unchanged as the signal's arguments; EmitToAll takes
    // a reference of its own, so the invocation keeps its tuple.
    m_pClients->EmitToAll("NotifyTeacherStatusChanged", params);
  } else if (method == "EmitConnectTeacherCallBack") {
    m_pClients->EmitToAll("ConnectTeacherCallBack", params);
  } else if (method == "EmitSearchTeacherCallBack") {
    m_pClients->EmitToAll("SearchTeacherCallBack", params);
  } else if (method == "EmitSearchLocalProgramCallBack") {
    m_pClients->EmitToAll("SearchLocalProgramCallBack", params);
  } else if (method == "EmitMessage") {
    const gchar* text = nullptr;
    gint32 code = 0;
    // The text is read only to measure it; the params tuple itself is what gets forwarded.
    g_variant_get(params, "(i&s)", &code, &text);
    // strlen counts bytes, so MAX_MESSAGE_BYTES bounds the encoded length, not characters; nothing
    // is emitted when the text is over it.
    if (strlen(text) > P::MAX_MESSAGE_BYTES) {
      return P::RESULT_INVALID;
    }
    m_pClients->EmitToAll("OnMessage", params);
  } else if (method == "SetTeacherList") {
    const gchar* xml = nullptr;
    // &s borrows the string from params, so xml stays valid only while params lives.
    g_variant_get(params, "(&s)", &xml);
    std::string error;
    // Written to the teacher list path from the options; on failure the reason is logged and the
    // caller gets RESULT_INVALID.
    if (!StoreTeacherList(m_Options.teacherList, xml, error)) {
      CQELLog::WriteLine("qel-studentd: teacher list not stored: " + error,
                         LibQELData::QEL_LOG_FAILURE, "", false);
      return P::RESULT_INVALID;
    }
    CQELLog::WriteLine("qel-studentd: stored the teacher list " + m_Options.teacherList,
                       LibQELData::QEL_LOG_INFO, "", false);
  } else {
    return P::RESULT_INVALID;
  }
  return P::RESULT_OK;
}

}  // namespace StudentDaemon
