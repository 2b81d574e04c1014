/*
 * Implements the student API over the process's shared bus connection. Create gets the connection,
 * gives the handle its object path and starts its callback worker, and each API method then makes
 * one synchronous daemon call through Call or CallForResult. A call returns 0 when the daemon
 * answered, with its int answer in the out parameter or as the return value, and the transport
 * failure code when it did not. String arguments are checked for byte size and UTF-8 before they
 * are sent. RegisterCallBack gives the callback to the worker before registering, and the
 * destructor stops the worker before unregistering.
 */
#include "IPCStudentClient.h"

#include <algorithm>
#include <atomic>

#include "IPCBusConnection.h"
#include "IPCCallbackWorker.h"
#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"

namespace IPCAPI {

namespace P = QELStudentProtocol;
using LibQELData::CQELLog;

namespace {

// The answer of a failed call, also put in the caller's int& result.
constexpr int TRANSPORT_FAILURE = P::RESULT_TRANSPORT_FAILURE;

bool Fits(const std::string& text, gsize limit) { return text.size() <= limit; }

// GVariant strings must be valid UTF-8 without NUL; anything else is refused before sending.
bool IsSendable(const std::string& text, gsize limit) {
  // size() counts bytes, so every limit is in bytes, and g_utf8_validate with an explicit length
  // also rejects embedded NUL bytes.
  return Fits(text, limit) && g_utf8_validate(text.data(), text.size(), nullptr);
}

void LogRefusedArgument(const char* method) {
  CQELLog::WriteLine(std::string("libqel: ") + method +
                         ": argument too long or not valid UTF-8, not sent",
                     LibQELData::QEL_LOG_FAILURE, "", false);
}

}  // namespace

IPCStudentClient* IPCStudentClient::Create() {
  QEL_TRACE();
  GDBusConnection* connection = AcquireBusConnection();
  if (connection == nullptr) {
    return nullptr;
  }
  auto* client = new IPCStudentClient(connection, NextObjectPath());
  // AcquireBusConnection returned a new reference; the client and the worker take their own in
  // their constructors, so this one is dropped here.
  g_object_unref(connection);
  // If the thread cannot start, deleting the client runs the destructor, whose Stop returns at
  // once and which unregisters nothing.
  if (!client->m_pWorker->Start()) {
    delete client;
    return nullptr;
  }
  return client;
}

IPCStudentClient::IPCStudentClient(GDBusConnection* connection, const std::string& objectPath)
    : m_pConnection(G_DBUS_CONNECTION(g_object_ref(connection))),
      m_strObjectPath(objectPath),
      m_pWorker(std::make_shared<IPCCallbackWorker>(connection, objectPath)) {
  QEL_TRACE();
}

IPCStudentClient::~IPCStudentClient() {
  QEL_TRACE();
  // The worker stops before Unregister so no callback reaches the owner while the handle goes;
  // Stop joins unless it is called from that worker's own callback.
  m_pWorker->Stop();
  // Spares the daemon a dead registration; it also drops them when the connection closes.
  if (m_bRegistered) {
    GVariant* reply = Call("Unregister", g_variant_new("(o)", m_strObjectPath.c_str()), "(i)",
                           P::CALL_TIMEOUT_MS);
    if (reply != nullptr) {
      g_variant_unref(reply);
    }
  }
  g_object_unref(m_pConnection);
}

std::string IPCStudentClient::NextObjectPath() {
  QEL_TRACE();
  // The atomic counter gives each handle in the process its own path: the first gets the prefix
  // plus h1, the second h2.
  static std::atomic<unsigned> s_next{1};
  return std::string(P::CLIENT_PATH_PREFIX) + "h" + std::to_string(s_next++);
}

GVariant* IPCStudentClient::Call(const char* method, GVariant* params, const char* replyType,
                                 int timeoutMs) {
  QEL_TRACE();
  GError* error = nullptr;
  // Blocks the caller for at most timeoutMs with no cancellable; G_VARIANT_TYPE(replyType) makes a
  // reply of any other signature fail as an error.
  GVariant* reply = g_dbus_connection_call_sync(
      m_pConnection, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH, P::STUDENT_INTERFACE, method,
      params, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
  if (reply == nullptr) {
    CQELLog::WriteLine(std::string("libqel: ") + method + " failed: " +
                           (error != nullptr ? error->message : "no answer"),
                       LibQELData::QEL_LOG_FAILURE, "", false);
    g_clear_error(&error);
  }
  // The caller owns a non-null reply and must unref it.
  return reply;
}

int IPCStudentClient::CallForResult(const char* method, GVariant* params, int& result,
                                    int timeoutMs) {
  QEL_TRACE();
  // A timeout of zero or less selects the protocol's default.
  GVariant* reply =
      Call(method, params, "(i)", timeoutMs > 0 ? timeoutMs : P::CALL_TIMEOUT_MS);
  // Both outputs carry the transport failure, so a caller reading either one sees it; 0 means only
  // that the daemon answered, with its answer in result.
  if (reply == nullptr) {
    result = TRANSPORT_FAILURE;
    return TRANSPORT_FAILURE;
  }
  gint32 answer = 0;
  g_variant_get(reply, "(i)", &answer);
  g_variant_unref(reply);
  result = answer;
  return 0;
}

int IPCStudentClient::RegisterCallBack(IIPCStudentAPICallback* callback) {
  QEL_TRACE();
  // Set before the call, so the worker's RegisterAgain, run when the daemon's name appears,
  // already knows the callback.
  m_pWorker->SetCallback(callback);
  int result = 0;
  int ret = callback != nullptr
                ? CallForResult("Register", g_variant_new("(o)", m_strObjectPath.c_str()), result)
                : CallForResult("Unregister", g_variant_new("(o)", m_strObjectPath.c_str()),
                                result);
  // A daemon that is not there yet gets the registration from the worker when it appears.
  m_bRegistered = callback != nullptr;
  // A transport failure wins; otherwise the daemon's own answer is returned.
  return ret != 0 ? ret : result;
}

int IPCStudentClient::SearchTeacher() {
  QEL_TRACE();
  int result = 0;
  int ret = CallForResult("SearchTeacher", g_variant_new("()"), result);
  return ret != 0 ? ret : result;
}

int IPCStudentClient::ConnectTeacher(std::string teacher) {
  QEL_TRACE();
  // Refused locally with RESULT_INVALID; nothing is sent.
  if (!IsSendable(teacher, P::MAX_NAME_BYTES)) {
    LogRefusedArgument("ConnectTeacher");
    return P::RESULT_INVALID;
  }
  int result = 0;
  int ret = CallForResult("ConnectTeacher", g_variant_new("(s)", teacher.c_str()), result);
  return ret != 0 ? ret : result;
}

int IPCStudentClient::GetConnectedTeacher(std::string& teacher, int& status) {
  QEL_TRACE();
  GVariant* reply = Call("GetConnectedTeacher", g_variant_new("()"), "(si)", P::CALL_TIMEOUT_MS);
  if (reply == nullptr) {
    status = TRANSPORT_FAILURE;
    return TRANSPORT_FAILURE;
  }
  const gchar* name = nullptr;
  gint32 answer = 0;
  // The borrowed name is copied into teacher before the reply is unreferenced, which frees it.
  g_variant_get(reply, "(&si)", &name, &answer);
  teacher = name;
  status = answer;
  g_variant_unref(reply);
  return 0;
}

// Unlike its neighbours, returns only 0 or the transport failure and leaves the daemon's answer in
// result.
int IPCStudentClient::DisconnectStudent(int& result) {
  QEL_TRACE();
  return CallForResult("DisconnectStudent", g_variant_new("()"), result);
}

int IPCStudentClient::PostMessage(int code, std::string text) {
  QEL_TRACE();
  if (!IsSendable(text, P::MAX_MESSAGE_BYTES)) {
    LogRefusedArgument("PostMessage");
    return P::RESULT_INVALID;
  }
  int result = 0;
  int ret = CallForResult("PostMessage", g_variant_new("(is)", code, text.c_str()), result);
  return ret != 0 ? ret : result;
}

int IPCStudentClient::SaveXml(const char* method, const std::string& xml, int& result) {
  QEL_TRACE();
  // Refused here, without a round trip: the daemon would refuse it the same way. Both outputs
  // say so, as the daemon gave no answer.
  if (!IsSendable(xml, P::MAX_XML_BYTES)) {
    LogRefusedArgument(method);
    result = P::RESULT_INVALID;
    return P::RESULT_INVALID;
  }
  return CallForResult(method, g_variant_new("(s)", xml.c_str()), result);
}

int IPCStudentClient::SaveStudentInfo(std::string xml, int& result) {
  QEL_TRACE();
  return SaveXml("SaveStudentInfo", xml, result);
}

int IPCStudentClient::SaveLocalTabNavPolicy(std::string xml, int& result) {
  QEL_TRACE();
  return SaveXml("SaveLocalTabNavPolicy", xml, result);
}

int IPCStudentClient::SaveLocalSchedulePolicy(std::string xml, int& result) {
  QEL_TRACE();
  return SaveXml("SaveLocalSchedulePolicy", xml, result);
}

int IPCStudentClient::HardWareControl(std::string xml, int& result) {
  QEL_TRACE();
  return SaveXml("HardWareControl", xml, result);
}

int IPCStudentClient::VerifyUserPassword(std::string user, std::string password, int& result) {
  QEL_TRACE();
  if (!IsSendable(user, P::MAX_NAME_BYTES) || !IsSendable(password, P::MAX_PASSWORD_BYTES)) {
    LogRefusedArgument("VerifyUserPassword");
    // A refusal gives two codes: result reports the password as refused, while the return value
    // says the argument was invalid.
    result = P::RESULT_PASSWORD_REFUSED;
    return P::RESULT_INVALID;
  }
  int ret = CallForResult("VerifyUserPassword",
                          g_variant_new("(ss)", user.c_str(), password.c_str()), result,
                          P::PASSWORD_TIMEOUT_MS);
  // The copy this handle was given does not outlive the call.
  std::fill(password.begin(), password.end(), '\0');
  // Returns only ret, so the daemon's verdict must be read from result.
  return ret;
}

int IPCStudentClient::GetLockStatus(bool& locked) {
  QEL_TRACE();
  // On failure locked is left unchanged, so the return value must be checked first.
  GVariant* reply = Call("GetLockStatus", g_variant_new("()"), "(b)", P::CALL_TIMEOUT_MS);
  if (reply == nullptr) {
    return TRANSPORT_FAILURE;
  }
  gboolean answer = FALSE;
  g_variant_get(reply, "(b)", &answer);
  g_variant_unref(reply);
  locked = answer;
  return 0;
}

}  // namespace IPCAPI
