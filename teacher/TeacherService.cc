/*
 * Accepts TLS links from students on a TCP listener and keeps each one in m_Links under a serial
 * number. A link counts as a class member only after a Hello that passes validation, the deny list
 * and the check for a live holder of the same ID. Callbacks carry a serial instead of a Link
 * pointer and look the link up again, so a link dropped in the meantime is simply not found.
 * Commands to the class fan out through Broadcast, whose Batch counts outstanding calls and runs
 * Done once. End asks a student to finish, flushes and then drops the link, and Drop tells the
 * observer Left for greeted members.
 */
#include "TeacherService.h"

#include <algorithm>
#include <cstring>

#include "LinkSetup.h"
#include "TeacherLinkProtocol.h"
#include "TeacherLog.h"

namespace Teacher {

namespace L = TeacherLink;

namespace {

// Links being set up and links up, together; beyond it new connections are closed at once.
constexpr size_t kMaxLinks = 2000;
// Handshakes in progress at once; a connection beyond this is closed before any handshake starts.
constexpr size_t kMaxSettingUp = 256;
// How long the holder of a student ID has to answer before a new link with that ID replaces it.
constexpr int kStillThereMs = 2000;

// What a registration's callbacks carry: the link is looked up again by serial, so a call that
// arrives while its link is being dropped finds nothing.
struct LinkRef {
  TeacherService* service;
  guint64 serial;
};

}  // namespace

// Owns one student connection and everything registered on it. The destructor removes the timer,
// the object export and the closed handler before closing the link and releasing both references.
struct TeacherService::Link {
  guint64 serial = 0;
  GDBusConnection* connection = nullptr;
  GIOStream* tls = nullptr;
  guint registration = 0;
  gulong closedHandler = 0;
  // Source ID of the Hello timer. It is zeroed when the timer fires, so the destructor does not
  // remove a finished source.
  guint helloDeadline = 0;
  bool greeted = false;
  // Set while a Hello waits on the ping to the ID's holder; the Hello timer leaves such a link
  // alone.
  bool helloPending = false;
  ClassMember member;
  std::string peer;

  ~Link() {
    if (helloDeadline != 0) {
      g_source_remove(helloDeadline);
    }
    if (registration != 0) {
      g_dbus_connection_unregister_object(connection, registration);
    }
    if (closedHandler != 0) {
      g_signal_handler_disconnect(connection, closedHandler);
    }
    L::CloseLink(connection, tls);
    g_object_unref(connection);
    g_object_unref(tls);
  }
};

// One command sent to several links; done runs when the last answer (or failure) is in.
struct TeacherService::Batch {
  TeacherService* service;
  Done done;
  Outcome outcome;
  size_t waiting = 1;  // the sender's own share, released after all calls are made
  // Set for SetLock, whose replies carry the student's resulting lock state.
  bool lockCall = false;

  // Each answered call and the sender's own share decrement waiting. With three students asked,
  // waiting rises from 1 to 4 while the calls are made, and whichever Release brings it to 0 sorts
  // the IDs, runs done and frees the batch.
  void Release() {
    if (--waiting > 0) {
      return;
    }
    std::sort(outcome.unconfirmed.begin(), outcome.unconfirmed.end());
    done(outcome);
    delete this;
  }
};

namespace {

// The batch to release, the serial used to find the link again for a lock reply, and the ID to
// report if the call fails.
struct CallRef {
  TeacherService::Batch* batch;
  guint64 serial;
  std::string id;
};

}  // namespace

TeacherService::TeacherService(const std::string& name, GTlsCertificate* certificate)
    : m_strName(name),
      m_pCertificate(G_TLS_CERTIFICATE(g_object_ref(certificate))),
      m_pCancellable(g_cancellable_new()),
      m_pIntrospection(g_dbus_node_info_new_for_xml(L::TEACHER_INTROSPECTION, nullptr)) {}

// Cancelling first makes pending handshakes, pings and flushes complete as cancelled, and their
// callbacks then return without touching this service.
TeacherService::~TeacherService() {
  g_cancellable_cancel(m_pCancellable);
  if (m_pService != nullptr) {
    g_socket_service_stop(m_pService);
    g_socket_listener_close(G_SOCKET_LISTENER(m_pService));
    g_signal_handlers_disconnect_by_data(m_pService, this);
    g_object_unref(m_pService);
  }
  // Each Link destructor unregisters the object and closes its connection.
  m_Links.clear();
  g_dbus_node_info_unref(m_pIntrospection);
  g_object_unref(m_pCancellable);
  g_object_unref(m_pCertificate);
}

// With no address, port 0 takes any free port and stores it. With an address, the port actually
// bound is stored, which also covers port 0.
bool TeacherService::Listen(GInetAddress* address, guint16 port, std::string& error) {
  m_pService = g_socket_service_new();
  GError* gerror = nullptr;
  bool ok;
  if (address == nullptr) {
    ok = port == 0 ? (m_uPort = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(m_pService),
                                                                     nullptr, &gerror)) != 0
                   : g_socket_listener_add_inet_port(G_SOCKET_LISTENER(m_pService), port,
                                                     nullptr, &gerror);
    if (ok && port != 0) {
      m_uPort = port;
    }
  } else {
    GSocketAddress* wanted = g_inet_socket_address_new(address, port);
    GSocketAddress* effective = nullptr;
    ok = g_socket_listener_add_address(G_SOCKET_LISTENER(m_pService), wanted,
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                       &effective, &gerror);
    if (ok) {
      m_uPort = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
      g_object_unref(effective);
    }
    g_object_unref(wanted);
  }
  if (!ok) {
    error = gerror->message;
    g_error_free(gerror);
    return false;
  }
  // Connected before the service starts, so no connection is missed.
  g_signal_connect(m_pService, "incoming", G_CALLBACK(IncomingStatic), this);
  g_socket_service_start(m_pService);
  return true;
}

gboolean TeacherService::IncomingStatic(GSocketService*, GSocketConnection* socket, GObject*,
                                        gpointer data) {
  auto* self = static_cast<TeacherService*>(data);
  if (self == nullptr) {
    return FALSE;
  }
  // Both bounds are checked before a serial is taken, so a refused connection uses neither a
  // serial nor a handshake slot.
  if (self->m_uSettingUp >= kMaxSettingUp || self->m_Links.size() >= kMaxLinks) {
    LogFailure("too many links; a new connection is closed");
    g_io_stream_close(G_IO_STREAM(socket), nullptr, nullptr);
    return TRUE;
  }
  // Serials only grow, so a later link never matches a serial still held by an old callback.
  const guint64 serial = self->m_uNextSerial++;
  ++self->m_uSettingUp;
  L::LinkSide side;
  side.teacher = true;
  side.certificate = self->m_pCertificate;
  side.maxIncoming = L::MAX_MESSAGE_TO_TEACHER;
  L::SetUpLink(socket, side, self->m_pCancellable,
               [self, serial](GDBusConnection* connection, GIOStream* tls, const GError* error) {
                 if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                   return;  // the service is going away
                 }
                 self->LinkReady(serial, connection, tls, error);
               });
  return TRUE;
}

void TeacherService::LinkReady(guint64 serial, GDBusConnection* connection, GIOStream* tls,
                               const GError* error) {
  // Decremented on success and failure alike, before anything below can return.
  --m_uSettingUp;
  if (error != nullptr) {
    LogFailure("a student's link could not be set up: " + std::string(error->message));
    return;
  }
  auto link = std::make_unique<Link>();
  link->serial = serial;
  link->connection = connection;
  link->tls = tls;
  static const GDBusInterfaceVTable vtable = {MethodCallStatic, nullptr, nullptr, {}};
  GError* gerror = nullptr;
  link->registration = g_dbus_connection_register_object(
      connection, L::TEACHER_OBJECT_PATH, m_pIntrospection->interfaces[0], &vtable,
      new LinkRef{this, serial}, [](gpointer ref) { delete static_cast<LinkRef*>(ref); }, &gerror);
  // Returning here destroys link, whose destructor closes the connection; only the fields already
  // set are undone.
  if (link->registration == 0) {
    LogFailure(std::string("cannot export the teacher's object: ") + gerror->message);
    g_error_free(gerror);
    return;
  }
  link->closedHandler = g_signal_connect_data(
      connection, "closed", G_CALLBACK(ClosedStatic), new LinkRef{this, serial},
      [](gpointer ref, GClosure*) { delete static_cast<LinkRef*>(ref); }, GConnectFlags(0));
  // When the setup timeout passes, a link that has neither greeted nor a Hello waiting on a ping
  // is dropped.
  link->helloDeadline = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, L::SETUP_TIMEOUT_SECONDS,
      [](gpointer data) -> gboolean {
        auto* ref = static_cast<LinkRef*>(data);
        Link* found = ref->service->Find(ref->serial);
        if (found != nullptr) {
          found->helloDeadline = 0;
          if (!found->greeted && !found->helloPending) {
            ref->service->Drop(ref->serial, "no Hello in time");
          }
        }
        return G_SOURCE_REMOVE;
      },
      new LinkRef{this, serial}, [](gpointer ref) { delete static_cast<LinkRef*>(ref); });
  // Stored before message processing starts, so the first Hello finds the link by its serial.
  m_Links[serial] = std::move(link);
  g_dbus_connection_start_message_processing(connection);
}

void TeacherService::ClosedStatic(GDBusConnection*, gboolean, GError*, gpointer data) {
  auto* ref = static_cast<LinkRef*>(data);
  if (ref == nullptr) {
    return;
  }
  // Not from inside the signal: dropping the link disconnects this handler.
  g_idle_add_full(G_PRIORITY_DEFAULT,
                  [](gpointer copy) -> gboolean {
                    auto* r = static_cast<LinkRef*>(copy);
                    r->service->Drop(r->serial, "link closed");
                    return G_SOURCE_REMOVE;
                  },
                  new LinkRef(*ref), [](gpointer copy) { delete static_cast<LinkRef*>(copy); });
}

void TeacherService::MethodCallStatic(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* method, GVariant* params,
                                      GDBusMethodInvocation* invocation, gpointer data) {
  auto* ref = static_cast<LinkRef*>(data);
  if (ref == nullptr) {
    return;
  }
  ref->service->HandleCall(ref->serial, method, params, invocation);
}

// Only Hello is accepted before greeting. After it, ReportLockState updates the member's lock, and
// anything else is refused without closing the link.
void TeacherService::HandleCall(guint64 serial, const std::string& method, GVariant* params,
                                GDBusMethodInvocation* invocation) {
  Link* link = Find(serial);
  if (link == nullptr) {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "link ended");
    return;
  }
  if (method == "Hello") {
    Hello(*link, params, invocation);
  } else if (!link->greeted) {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "Hello first");
  } else if (method == "ReportLockState") {
    gboolean locked = FALSE;
    g_variant_get(params, "(b)", &locked);
    SetLocked(*link, locked);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "unknown method");
  }
}

void TeacherService::Hello(Link& link, GVariant* params, GDBusMethodInvocation* invocation) {
  const gchar* id = nullptr;
  const gchar* name = nullptr;
  const gchar* host = nullptr;
  g_variant_get(params, "(&s&s&s)", &id, &name, &host);
  // A repeated Hello is refused but the link stays open, unlike an invalid or denied one.
  if (link.greeted || link.helloPending) {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "already greeted");
    return;
  }
  if (!L::IsValidField(id) || !L::IsValidField(name) || !L::IsValidField(host)) {
    Refuse(link, invocation, L::ERROR_INVALID, "invalid Hello");
    return;
  }
  link.member.id = id;
  link.member.name = name;
  link.member.host = host;
  // The fields are stored first so the refusal can name the ID.
  if (m_Denied.count(link.member.id) != 0) {
    Refuse(link, invocation, L::ERROR_DENIED, "student " + Printable(id) + " is denied");
    return;
  }
  // Only greeted links hold an ID; a link still waiting on its own ping does not.
  Link* holder = FindGreeted(link.member.id);
  if (holder == nullptr) {
    Admit(link.serial, invocation);
    return;
  }
  // The ID is taken: the new link waits until the holder answers, or fails to.
  link.helloPending = true;
  struct Check {
    TeacherService* service;
    guint64 newcomer;
    guint64 holder;
    GDBusMethodInvocation* invocation;
  };
  // Pings the holder within kStillThereMs. An answer keeps the holder and refuses the newcomer; no
  // answer drops the holder and admits the newcomer.
  g_dbus_connection_call(
      holder->connection, nullptr, "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
      G_DBUS_CALL_FLAGS_NONE, kStillThereMs, m_pCancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* check = static_cast<Check*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        const bool cancelled = error != nullptr &&
                               g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (reply != nullptr) {
          g_variant_unref(reply);
        }
        if (error != nullptr) {
          g_error_free(error);
        }
        // Cancelled means the service is going away, so the invocation is released without a
        // reply.
        if (cancelled) {
          g_object_unref(check->invocation);
          delete check;
          return;
        }
        TeacherService* service = check->service;
        Link* newcomer = service->Find(check->newcomer);
        // The newcomer was dropped or closed during the ping, so it gets an error reply.
        if (newcomer == nullptr) {
          g_dbus_method_invocation_return_dbus_error(check->invocation, L::ERROR_REFUSED, "gone");
        } else if (reply != nullptr && service->Find(check->holder) != nullptr) {
          newcomer->helloPending = false;
          service->Refuse(*newcomer, check->invocation, L::ERROR_STUDENT_ID_IN_USE,
                          "student " + Printable(newcomer->member.id) +
                              " is already connected");
          // Nulled to mark that the reply consumed the invocation, so it is not unreferenced again
          // below.
          check->invocation = nullptr;
        } else {
          service->Drop(check->holder, "replaced by a new link with its student ID");
          newcomer->helloPending = false;
          service->Admit(check->newcomer, check->invocation);
          check->invocation = nullptr;
        }
        if (check->invocation != nullptr) {
          g_object_unref(check->invocation);
        }
        delete check;
      },
      new Check{this, link.serial, holder->serial, G_DBUS_METHOD_INVOCATION(g_object_ref(invocation))});
}

// The link is looked up again because, after a ping, it may already be gone. since is wall-clock
// time in microseconds.
void TeacherService::Admit(guint64 serial, GDBusMethodInvocation* invocation) {
  Link* link = Find(serial);
  if (link == nullptr) {
    return;
  }
  link->greeted = true;
  link->member.since = g_get_real_time();
  g_dbus_method_invocation_return_value(invocation, nullptr);
  LogInfo("student " + Printable(link->member.id) + " (" + Printable(link->member.name) +
          ") joined from " + Printable(link->member.host));
  Tell(ClassChange::Joined, link->member);
  // While the whole class is locked, a newcomer is locked at once, and its outcome is ignored.
  if (m_bClassLocked) {
    Lock(true, {link->member.id}, [](const Outcome&) {});
  }
}

void TeacherService::Refuse(Link& link, GDBusMethodInvocation* invocation, const char* error,
                            const std::string& why) {
  LogFailure(why + "; the link is closed");
  g_dbus_method_invocation_return_dbus_error(invocation, error, why.c_str());
  // The refusal is written out before the link closes.
  End(link, "refused");
}

// greeted and member are copied before erase destroys the Link. Only greeted links are announced
// as Left, so a refused or timed-out link raises no signal.
void TeacherService::Drop(guint64 serial, const std::string& why) {
  auto it = m_Links.find(serial);
  if (it == m_Links.end()) {
    return;
  }
  const bool greeted = it->second->greeted;
  const ClassMember member = it->second->member;
  m_Links.erase(it);
  if (greeted) {
    LogInfo("student " + Printable(member.id) + " left: " + why);
    Tell(ClassChange::Left, member);
  }
}

void TeacherService::SetLocked(Link& link, bool locked) {
  // Only a real change is told, so repeated reports of the same state raise no signal.
  if (link.member.locked == locked) {
    return;
  }
  link.member.locked = locked;
  Tell(ClassChange::LockChanged, link.member);
}

void TeacherService::Tell(ClassChange::Kind kind, const ClassMember& member) {
  if (m_Observer) {
    m_Observer(ClassChange{kind, member});
  }
}

TeacherService::Link* TeacherService::Find(guint64 serial) {
  auto it = m_Links.find(serial);
  return it == m_Links.end() ? nullptr : it->second.get();
}

// Linear scan that returns the first greeted link with the ID, in serial order.
TeacherService::Link* TeacherService::FindGreeted(const std::string& id) {
  for (auto& entry : m_Links) {
    if (entry.second->greeted && entry.second->member.id == id) {
      return entry.second.get();
    }
  }
  return nullptr;
}

// Copies of the greeted members, sorted by ID; links still setting up or awaiting Hello are left
// out.
std::vector<ClassMember> TeacherService::Students() const {
  std::vector<ClassMember> members;
  for (const auto& entry : m_Links) {
    if (entry.second->greeted) {
      members.push_back(entry.second->member);
    }
  }
  std::sort(members.begin(), members.end(),
            [](const ClassMember& a, const ClassMember& b) { return a.id < b.id; });
  return members;
}

void TeacherService::Broadcast(const char* method, GVariant* params,
                               const std::vector<std::string>& ids, Done done) {
  // Sunk so that the same value can be passed to every call and released once at the end.
  g_variant_ref_sink(params);
  const std::set<std::string> wanted(ids.begin(), ids.end());
  auto* batch = new Batch{this, std::move(done), {}, 1, strcmp(method, "SetLock") == 0};
  std::set<std::string> missing = wanted;
  for (auto& entry : m_Links) {
    Link& link = *entry.second;
    // An empty ids means every greeted link.
    if (!link.greeted || (!wanted.empty() && wanted.count(link.member.id) == 0)) {
      continue;
    }
    missing.erase(link.member.id);
    ++batch->waiting;
    ++batch->outcome.asked;
    g_dbus_connection_call(
        link.connection, nullptr, L::STUDENT_OBJECT_PATH, L::STUDENT_INTERFACE, method, params,
        nullptr, G_DBUS_CALL_FLAGS_NONE, L::CALL_TIMEOUT_MS, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* call = static_cast<CallRef*>(data);
          GError* error = nullptr;
          GVariant* reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          // A failed or timed-out call marks that student's ID as unconfirmed.
          if (reply == nullptr) {
            LogFailure("student " + Printable(call->id) + " did not confirm: " + error->message);
            call->batch->outcome.unconfirmed.push_back(call->id);
            g_error_free(error);
          } else {
            Link* link = call->batch->service->Find(call->serial);
            // A lock reply updates the member's state, which may signal LockChanged.
            if (call->batch->lockCall && link != nullptr &&
                g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)"))) {
              gboolean locked = FALSE;
              g_variant_get(reply, "(b)", &locked);
              call->batch->service->SetLocked(*link, locked);
            }
            g_variant_unref(reply);
          }
          call->batch->Release();
          delete call;
        },
        new CallRef{batch, link.serial, link.member.id});
  }
  // IDs asked for but not connected cannot confirm.
  batch->outcome.asked += missing.size();
  // With ids a, b and c where only a and b are connected, asked becomes 3 and c is counted as
  // unconfirmed straight away.
  batch->outcome.unconfirmed.insert(batch->outcome.unconfirmed.end(), missing.begin(),
                                    missing.end());
  g_variant_unref(params);
  // Releases the sender's share. If no link was asked, done runs here before Broadcast returns.
  batch->Release();
}

// An empty ID list sets the class-wide lock state that Admit applies to newcomers. A named list
// leaves that state unchanged.
void TeacherService::Lock(bool locked, const std::vector<std::string>& ids, Done done) {
  if (ids.empty()) {
    m_bClassLocked = locked;
  }
  Broadcast("SetLock", g_variant_new("(b)", locked), ids, std::move(done));
}

void TeacherService::SendMessage(const std::string& text, const std::vector<std::string>& ids,
                                 Done done) {
  Broadcast("ShowMessage", g_variant_new("(s)", text.c_str()), ids, std::move(done));
}

void TeacherService::SendTabNavPolicy(const std::string& xml,
                                      const std::vector<std::string>& ids, Done done) {
  Broadcast("SetTabNavPolicy", g_variant_new("(s)", xml.c_str()), ids, std::move(done));
}

void TeacherService::SendSchedule(const std::string& xml, const std::vector<std::string>& ids,
                                  Done done) {
  Broadcast("SetSchedulePolicy", g_variant_new("(s)", xml.c_str()), ids, std::move(done));
}

void TeacherService::Deny(const std::string& id) {
  // The ID stays refused for later Hellos until Allow removes it.
  m_Denied.insert(id);
  // A denied student who is connected loses the link.
  Link* link = FindGreeted(id);
  if (link != nullptr) {
    End(*link, "denied");
  }
}

void TeacherService::Allow(const std::string& id) { m_Denied.erase(id); }

// Ends every link, greeted or not, but counts only greeted ones. The links are dropped later,
// after their flushes.
size_t TeacherService::EndAll() {
  std::vector<Link*> links;
  for (auto& entry : m_Links) {
    links.push_back(entry.second.get());
  }
  size_t students = 0;
  for (Link* link : links) {
    if (link->greeted) {
      ++students;
    }
    End(*link, "the teacher ended the link");
  }
  return students;
}

size_t TeacherService::EndStudents(const std::vector<std::string>& ids) {
  size_t ended = 0;
  // The set removes duplicate IDs, so each one is ended and counted once.
  for (const std::string& id : std::set<std::string>(ids.begin(), ids.end())) {
    Link* link = FindGreeted(id);
    if (link == nullptr) {
      continue;
    }
    End(*link, "the teacher ended the link");
    ++ended;
  }
  return ended;
}

void TeacherService::End(Link& link, const std::string& why) {
  // No reply is expected; the link closes once the call is written out.
  if (link.greeted) {
    // Only greeted links are sent EndLink; a link ended before its Hello is just flushed and
    // dropped.
    g_dbus_connection_call(link.connection, nullptr, L::STUDENT_OBJECT_PATH,
                           L::STUDENT_INTERFACE, "EndLink", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
  struct Ending {
    LinkRef ref;
    std::string why;
  };
  // Drop waits for the flush, so an EndLink or refusal already queued reaches the student first.
  // If the service is being destroyed, the cancelled flush drops nothing.
  g_dbus_connection_flush(
      link.connection, m_pCancellable,
      [](GObject*, GAsyncResult*, gpointer data) {
        auto* ending = static_cast<Ending*>(data);
        if (!g_cancellable_is_cancelled(ending->ref.service->m_pCancellable)) {
          ending->ref.service->Drop(ending->ref.serial, ending->why);
        }
        delete ending;
      },
      new Ending{{this, link.serial}, why});
}

}  // namespace Teacher
