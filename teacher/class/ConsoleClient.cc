/*
 * Keeps one D-Bus peer connection to the service's console socket and turns its signals and
 * replies into Listener callbacks, all without blocking the main loop. Start leads to Connect; a
 * finished attempt goes to Connected, which subscribes to the console's signals, reports up and
 * then asks for the whole class. A failed attempt or a "closed" signal goes to Lost, which drops
 * the connection, reports down and arms one retry through RetryLater. The destructor cancels the
 * one GCancellable shared by the connection attempt and every Call, so their late callbacks return
 * before touching the object. m_bConnecting and m_uRetry keep at most one attempt and one timer
 * pending.
 */
#include "ConsoleClient.h"

#include "ConsoleProtocol.h"
#include "TeacherLinkProtocol.h"
#include "TeacherLog.h"
#include "TeacherText.h"

namespace TeacherClass {

namespace {

// Delay between a failed or lost connection and the next attempt; RetryLater arms it once.
constexpr guint kRetrySeconds = 3;
// A call that waits for every student's answer takes up to the link's call timeout.
constexpr int kCallTimeoutMs = TeacherLink::CALL_TIMEOUT_MS * 3;

// A null error, meaning success, is not a cancellation.
bool Cancelled(const GError* error) {
  return error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

ConsoleClient::ConsoleClient(const std::string& socket, Listener listener)
    : m_strSocket(socket), m_Listener(std::move(listener)), m_pCancellable(g_cancellable_new()) {}

// Cancelling first makes any pending connect or call callback return without using this object;
// the retry timer and the signal handlers are removed so that none of them fires on a freed
// client.
ConsoleClient::~ConsoleClient() {
  g_cancellable_cancel(m_pCancellable);
  if (m_uRetry != 0) {
    g_source_remove(m_uRetry);
  }
  if (m_pConnection != nullptr) {
    g_dbus_connection_signal_unsubscribe(m_pConnection, m_uSubscription);
    g_signal_handler_disconnect(m_pConnection, m_uClosedHandler);
    g_dbus_connection_close(m_pConnection, nullptr, nullptr, nullptr);
    g_object_unref(m_pConnection);
  }
  g_object_unref(m_pCancellable);
}

void ConsoleClient::Start() { Connect(); }

void ConsoleClient::Connect() {
  // Guards against a second attempt while one is pending or a connection exists, for example a
  // retry timer firing after a reconnect.
  if (m_bConnecting || m_pConnection != nullptr) {
    return;
  }
  m_bConnecting = true;
  // The path is escaped so characters such as ':' or ',' cannot break the D-Bus address syntax.
  gchar* path = g_dbus_address_escape_value(m_strSocket.c_str());
  const std::string address = std::string("unix:path=") + path;
  g_free(path);
  g_dbus_connection_new_for_address(
      address.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, m_pCancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
        if (Cancelled(error)) {
          g_error_free(error);
          return;  // the client is gone
        }
        // data is read only after the cancellation test, since a cancelled attempt means the
        // destructor has run.
        auto* self = static_cast<ConsoleClient*>(data);
        // Cleared before Lost so that the retry's Connect is not stopped by its own guard.
        self->m_bConnecting = false;
        if (connection == nullptr) {
          g_error_free(error);
          self->Lost();
          return;
        }
        self->Connected(connection);
      },
      this);
}

void ConsoleClient::Connected(GDBusConnection* connection) {
  m_pConnection = connection;
  // Keeps the process alive when the service closes the connection, so the "closed" handler can
  // reconnect instead.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  m_uClosedHandler = g_signal_connect(
      connection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer data) {
        static_cast<ConsoleClient*>(data)->Lost();
      }),
      this);
  // A peer connection has no bus names, so any sender is accepted; OnSignal filters by signal name
  // and argument types.
  m_uSubscription = g_dbus_connection_signal_subscribe(
      connection, nullptr, Teacher::CONSOLE_INTERFACE, nullptr, Teacher::CONSOLE_OBJECT_PATH,
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
         GVariant* params,
         gpointer data) { static_cast<ConsoleClient*>(data)->OnSignal(name, params); },
      this, nullptr);
  // Reported before the Class reply arrives, so the listener sees true first and whole after it.
  if (m_Listener.connection) {
    m_Listener.connection(true);
  }
  // Signals already subscribed: every change after the service made this list follows it.
  Call("Class", nullptr, "(a(sssbx))", [this](GVariant* reply, const std::string& error) {
    // On failure whole is not called and the listener keeps whatever list it had.
    if (reply == nullptr) {
      Teacher::LogFailure("the class could not be read: " + error);
      return;
    }
    std::vector<Teacher::ClassMember> students;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(sssbx))", &iter);
    const gchar *id, *name, *host;
    gboolean locked;
    gint64 since;
    // &s borrows the strings from reply, which is valid only while this lambda runs.
    while (g_variant_iter_next(iter, "(&s&s&sbx)", &id, &name, &host, &locked, &since)) {
      students.push_back({id, name, host, locked != FALSE, since});
    }
    g_variant_iter_free(iter);
    if (m_Listener.whole) {
      m_Listener.whole(students);
    }
  });
}

void ConsoleClient::Lost() {
  // A failed attempt reaches here with no connection; then only the report and the retry happen.
  if (m_pConnection != nullptr) {
    Teacher::LogFailure("the connection to the teacher service was lost");
    g_dbus_connection_signal_unsubscribe(m_pConnection, m_uSubscription);
    g_signal_handler_disconnect(m_pConnection, m_uClosedHandler);
    g_object_unref(m_pConnection);
    m_pConnection = nullptr;
  }
  if (m_Listener.connection) {
    m_Listener.connection(false);
  }
  RetryLater();
}

void ConsoleClient::RetryLater() {
  // Repeated losses never stack timers: one pending retry is enough.
  if (m_uRetry != 0) {
    return;
  }
  m_uRetry = g_timeout_add_seconds(
      kRetrySeconds,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<ConsoleClient*>(data);
        // Cleared before Connect so a failing attempt can arm a new timer.
        self->m_uRetry = 0;
        self->Connect();
        return G_SOURCE_REMOVE;
      },
      this);
}

void ConsoleClient::OnSignal(const gchar* name, GVariant* params) {
  const std::string signal = name;
  // Each signal is accepted only with its exact argument types, so g_variant_get never reads a
  // mismatched tuple; unknown names or types are ignored.
  if (signal == "StudentJoined" && g_variant_is_of_type(params, G_VARIANT_TYPE("(sssbx)"))) {
    const gchar *id, *student, *host;
    gboolean locked;
    gint64 since;
    g_variant_get(params, "(&s&s&sbx)", &id, &student, &host, &locked, &since);
    if (m_Listener.joined) {
      m_Listener.joined({id, student, host, locked != FALSE, since});
    }
  } else if (signal == "StudentLeft" && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    const gchar* id;
    g_variant_get(params, "(&s)", &id);
    if (m_Listener.left) {
      m_Listener.left(id);
    }
  } else if (signal == "StudentLockChanged" &&
             g_variant_is_of_type(params, G_VARIANT_TYPE("(sb)"))) {
    const gchar* id;
    gboolean locked;
    g_variant_get(params, "(&sb)", &id, &locked);
    if (m_Listener.lockChanged) {
      m_Listener.lockChanged(id, locked != FALSE);
    }
  }
}

void ConsoleClient::Call(const char* method, GVariant* params, const char* replyType, Reply done) {
  // Without a connection done runs at once, inside Call, with the not-running error; floating
  // params are sunk and released so they are not leaked.
  if (m_pConnection == nullptr) {
    if (params != nullptr) {
      g_variant_unref(g_variant_ref_sink(params));
    }
    done(nullptr, _("the teacher service is not running"));
    return;
  }
  // Held on the heap so done outlives Call; the callback deletes it in every outcome, cancellation
  // included.
  struct Pending {
    ConsoleClient* self;
    Reply done;
  };
  g_dbus_connection_call(
      m_pConnection, nullptr, Teacher::CONSOLE_OBJECT_PATH, Teacher::CONSOLE_INTERFACE, method,
      params, replyType == nullptr ? nullptr : G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, m_pCancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply != nullptr) {
          pending->done(reply, "");
          g_variant_unref(reply);
        } else if (!Cancelled(error)) {
          // Removes the remote error name from the message, leaving the service's own text for
          // done.
          g_dbus_error_strip_remote_error(error);
          pending->done(nullptr, error->message);
        }
        if (error != nullptr) {
          g_error_free(error);
        }
        delete pending;
      },
      new Pending{this, std::move(done)});
}

}  // namespace TeacherClass
