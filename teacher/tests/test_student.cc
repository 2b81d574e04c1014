/*
 * A test student that opens a TLS link over loopback to the teacher, checks the teacher's
 * certificate against a CA file, and exports the student object so the teacher can call it.
 * Connect builds the link and registers the object, Hello asks to be admitted, and Join does both
 * in that order. Each call from the teacher is recorded as a string in m_Calls and answered either
 * normally or with L::ERROR_REFUSED. Everything runs on the test's main context, so replies and
 * calls are only handled while a QelTest::WaitUntil turns it.
 */
#include "test_student.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "LinkSetup.h"
#include "TeacherIdentity.h"
#include "TeacherLinkProtocol.h"
#include "qel_test_util.h"

namespace TeacherTest {

namespace L = TeacherLink;

TestStudent::TestStudent(const std::string& caFile, const std::string& teacherName, guint16 port)
    : m_strCaFile(caFile), m_strTeacher(teacherName), m_uPort(port) {
  // The parsed introspection provides the student interface that Connect registers, and it is
  // freed in the destructor.
  m_pIntrospection = g_dbus_node_info_new_for_xml(L::STUDENT_INTROSPECTION, nullptr);
}

TestStudent::~TestStudent() {
  // The object is unregistered first, and the signal handlers are disconnected before the link
  // closes, so the closed handler cannot write into a student that is being destroyed.
  if (m_uRegistration != 0) {
    g_dbus_connection_unregister_object(m_pConnection, m_uRegistration);
  }
  if (m_pConnection != nullptr) {
    g_signal_handlers_disconnect_by_data(m_pConnection, this);
    L::CloseLink(m_pConnection, m_pTls);
    g_object_unref(m_pConnection);
    g_object_unref(m_pTls);
  }
  g_dbus_node_info_unref(m_pIntrospection);
}

std::string TestStudent::Connect() {
  GError* error = nullptr;
  // Any failure up to the TLS setup is returned as the GError message and frees what was opened so
  // far.
  GTlsDatabase* authority = g_tls_file_database_new(m_strCaFile.c_str(), &error);
  if (authority == nullptr) {
    std::string why = error->message;
    g_error_free(error);
    return why;
  }
  GSocketClient* client = g_socket_client_new();
  GSocketConnection* socket =
      g_socket_client_connect_to_host(client, "127.0.0.1", m_uPort, nullptr, &error);
  g_object_unref(client);
  if (socket == nullptr) {
    std::string why = error->message;
    g_error_free(error);
    g_object_unref(authority);
    return why;
  }
  // The identity, built from the teacher name and port, together with the authority is what the
  // teacher's certificate is checked against.
  GSocketConnectable* identity = L::TeacherIdentity(m_strTeacher, m_uPort);
  L::LinkSide side;
  side.authority = authority;
  side.identity = identity;
  side.maxIncoming = L::MAX_MESSAGE_TO_STUDENT;
  bool done = false;
  std::string why;
  // The callback stores the connection and the TLS stream whether or not setup failed, and on
  // failure it also keeps the message; a null connection afterwards marks the failure.
  L::SetUpLink(socket, side, nullptr,
               [&](GDBusConnection* connection, GIOStream* tls, const GError* failure) {
                 done = true;
                 m_pConnection = connection;
                 m_pTls = tls;
                 if (failure != nullptr) {
                   why = failure->message;
                 }
               });
  // Setup is given up to 15 seconds; the local references to socket, identity and authority are
  // dropped in either case.
  const bool finished = QelTest::WaitUntil([&] { return done; }, QelTest::Millis(15000));
  g_object_unref(socket);
  g_object_unref(identity);
  g_object_unref(authority);
  if (!finished) {
    return "no answer";
  }
  if (m_pConnection == nullptr) {
    return why;
  }

  // The vtable is static so that it outlives the registration; it handles method calls only.
  static const GDBusInterfaceVTable vtable = {MethodCallStatic, nullptr, nullptr, {}};
  m_uRegistration = g_dbus_connection_register_object(m_pConnection, L::STUDENT_OBJECT_PATH,
                                                      m_pIntrospection->interfaces[0], &vtable,
                                                      this, nullptr, nullptr);
  g_signal_connect(m_pConnection, "closed",
                   G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer self) {
                     static_cast<TestStudent*>(self)->m_bClosed = true;
                   }),
                   this);
  // Incoming messages are processed only from here on, once the object and the closed handler are
  // in place.
  g_dbus_connection_start_message_processing(m_pConnection);
  return "";
}

std::string TestStudent::Hello(const std::string& id, const std::string& name,
                               const std::string& host) {
  bool done = false;
  std::string result;
  // The call's callback reports back through this stack struct, which is why the function keeps
  // waiting until the callback has run.
  struct Wait {
    bool* done;
    std::string* result;
  } wait{&done, &result};
  g_dbus_connection_call(
      m_pConnection, nullptr, L::TEACHER_OBJECT_PATH, L::TEACHER_INTERFACE, "Hello",
      g_variant_new("(sss)", id.c_str(), name.c_str(), host.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, L::CALL_TIMEOUT_MS, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
        if (reply != nullptr) {
          g_variant_unref(reply);
        } else {
          // The remote D-Bus error name, such as L::ERROR_DENIED, is preferred over the local
          // message, so that callers can compare it against the protocol's constants.
          gchar* remote = g_dbus_error_get_remote_error(error);
          *w->result = remote != nullptr ? remote : error->message;
          g_free(remote);
          g_error_free(error);
        }
        *w->done = true;
      },
      &wait);
  if (!QelTest::WaitUntil([&] { return done; })) {
    ADD_FAILURE() << "Hello had no answer";
    // The callback must not find the stack frame gone.
    QelTest::WaitUntil([&] { return done; }, QelTest::Millis(60000));
    return "no answer";
  }
  return result;
}

std::string TestStudent::Join(const std::string& id, const std::string& name,
                              const std::string& host) {
  // Hello is only tried on a link that came up; otherwise the connection error is returned.
  const std::string failure = Connect();
  return failure.empty() ? Hello(id, name, host) : failure;
}

bool TestStudent::HasCall(const std::string& call) const {
  return std::find(m_Calls.begin(), m_Calls.end(), call) != m_Calls.end();
}

void TestStudent::MethodCallStatic(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* method, GVariant* params,
                                   GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<TestStudent*>(data);
  std::string call = method;
  // The record is built as the method name plus its argument: a boolean becomes "(true)" or
  // "(false)", a string becomes "(text)", and anything else becomes "()". So SetLock with true is
  // recorded as "SetLock(true)".
  if (g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) {
    gboolean value = FALSE;
    g_variant_get(params, "(b)", &value);
    call += value ? "(true)" : "(false)";
    // A refusing student still records the call but does not change its lock state.
    if (!self->m_bRefusing) {
      self->m_bLocked = value;
    }
  } else if (g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    const gchar* text = nullptr;
    g_variant_get(params, "(&s)", &text);
    call += std::string("(") + text + ")";
  } else {
    call += "()";
  }
  // Calls are recorded before the answer, so even refused requests show up in calls().
  self->m_Calls.push_back(call);
  if (self->m_bRefusing) {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "refused");
  } else if (std::string(method) == "SetLock") {
    // SetLock answers with the resulting lock state; other methods get an empty reply.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", self->m_bLocked));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace TeacherTest
