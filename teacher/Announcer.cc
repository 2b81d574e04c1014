#include "Announcer.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-glib/glib-watch.h>

#include "TeacherLinkProtocol.h"
#include "TeacherLog.h"

namespace Teacher {

Announcer::Announcer(const std::string& name, guint16 port) : m_strName(name), m_uPort(port) {
  m_pPoll = avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT);
  Connect();
}

Announcer::~Announcer() {
  if (m_uReconnect != 0) g_source_remove(m_uReconnect);
  // Freeing the client frees its entry group.
  if (m_pClient != nullptr) avahi_client_free(m_pClient);
  avahi_glib_poll_free(m_pPoll);
}

void Announcer::Connect() {
  int error = 0;
  // NO_FAIL: a service started before Avahi is announced as soon as Avahi runs.
  m_pClient = avahi_client_new(avahi_glib_poll_get(m_pPoll), AVAHI_CLIENT_NO_FAIL,
                               [](AvahiClient* client, AvahiClientState state, void* data) {
                                 ClientStateStatic(client, int(state), data);
                               },
                               this, &error);
  if (m_pClient == nullptr) {
    LogFailure(std::string("not announced on the network (Avahi: ") + avahi_strerror(error) +
               "); students reach this teacher by its configured address only");
  }
}

void Announcer::Waiting() {
  m_bAnnounced = false;
  if (m_bWaitingLogged) return;
  m_bWaitingLogged = true;
  LogFailure("not announced on the network (Avahi is not running); students reach this teacher "
             "by its configured address only until it is");
}

void Announcer::ClientStateStatic(AvahiClient* client, int state, void* data) {
  auto* self = static_cast<Announcer*>(data);
  if (self == nullptr) return;
  switch (AvahiClientState(state)) {
    case AVAHI_CLIENT_S_RUNNING:
      self->m_bWaitingLogged = false;
      self->Register(client);
      break;
    case AVAHI_CLIENT_CONNECTING:
      self->Waiting();
      break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      if (self->m_pGroup != nullptr) avahi_entry_group_reset(self->m_pGroup);
      self->m_bAnnounced = false;
      break;
    case AVAHI_CLIENT_FAILURE:
      self->Failed(avahi_client_errno(client));
      break;
    default:
      break;
  }
}

void Announcer::Failed(int error) {
  if (error != AVAHI_ERR_DISCONNECTED) {
    LogFailure(std::string("Avahi failed: ") + avahi_strerror(error) + "; no longer announced");
    m_bAnnounced = false;
    return;
  }
  // Avahi went away (stopped, restarted by an upgrade): a client never recovers from that, so a
  // new one waits for Avahi and announces again. Not from inside the old client's own callback.
  Waiting();
  if (m_uReconnect != 0) return;
  m_uReconnect = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Announcer*>(data);
        self->m_uReconnect = 0;
        avahi_client_free(self->m_pClient);  // and its entry group
        self->m_pClient = nullptr;
        self->m_pGroup = nullptr;
        self->Connect();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Announcer::GroupStateStatic(AvahiEntryGroup*, int state, void* data) {
  auto* self = static_cast<Announcer*>(data);
  if (self == nullptr) return;
  if (AvahiEntryGroupState(state) == AVAHI_ENTRY_GROUP_ESTABLISHED) {
    self->m_bAnnounced = true;
    LogInfo("announced as \"" + Printable(self->m_strName) + "\" (" +
            TeacherLink::DNSSD_SERVICE_TYPE + ")");
  } else if (AvahiEntryGroupState(state) == AVAHI_ENTRY_GROUP_COLLISION) {
    // Two teachers of the same name would be indistinguishable to the students.
    LogFailure("another service on the network is already called \"" + Printable(self->m_strName) +
               "\"; not announced");
  } else if (AvahiEntryGroupState(state) == AVAHI_ENTRY_GROUP_FAILURE) {
    LogFailure("the announcement failed");
  }
}

void Announcer::Register(AvahiClient* client) {
  if (m_pGroup == nullptr) {
    m_pGroup = avahi_entry_group_new(
        client,
        [](AvahiEntryGroup* group, AvahiEntryGroupState state, void* data) {
          GroupStateStatic(group, int(state), data);
        },
        this);
    if (m_pGroup == nullptr) {
      LogFailure(std::string("Avahi: ") + avahi_strerror(avahi_client_errno(client)));
      return;
    }
  }
  if (!avahi_entry_group_is_empty(m_pGroup)) return;
  const int result = avahi_entry_group_add_service(
      m_pGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_strName.c_str(),
      TeacherLink::DNSSD_SERVICE_TYPE, nullptr, nullptr, m_uPort, "txtvers=1", nullptr);
  if (result < 0 || avahi_entry_group_commit(m_pGroup) < 0) {
    LogFailure(std::string("cannot announce: ") + avahi_strerror(result < 0 ? result
                                                                             : avahi_client_errno(client)));
  }
}

}  // namespace Teacher
