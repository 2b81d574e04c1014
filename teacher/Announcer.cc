/*
 * Publishes the teacher's service through one Avahi entry group, driven by the states the Avahi
 * connection reports. Running creates the group if needed and adds and commits the service when
 * the group is empty. Registering resets the group so the next Running publishes anew. Lost only
 * drops the group pointer, since that group went with its client. Waiting and Failed log why
 * students cannot find this teacher. m_bAnnounced becomes true only when Avahi reports the group
 * established, and Registering, Waiting and Failed set it back to false.
 */
#include "Announcer.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>

#include "TeacherLinkProtocol.h"
#include "TeacherLog.h"

namespace Teacher {

// A service started before Avahi is announced as soon as Avahi runs, and again after Avahi
// comes back.
Announcer::Announcer(const std::string& name, guint16 port)
    : m_strName(name),
      m_uPort(port),
      m_Avahi([this](TeacherLink::AvahiConnection::State state, AvahiClient* client, int error) {
        AvahiChanged(state, client, error);
      }) {}

// The connection goes first (last member), and the entry group with its client.
Announcer::~Announcer() = default;

void Announcer::AvahiChanged(TeacherLink::AvahiConnection::State state, AvahiClient* client,
                             int error) {
  using State = TeacherLink::AvahiConnection::State;
  switch (state) {
    case State::Running:
      Register(client);
      break;
    case State::Registering:
      // Resetting empties the group, so the following Running passes the emptiness check in
      // Register and adds the service again.
      if (m_pGroup != nullptr) {
        avahi_entry_group_reset(m_pGroup);
      }
      m_bAnnounced = false;
      break;
    case State::Lost:
      // The group belonged to the lost client; the next Running makes a new one for the new
      // client.
      m_pGroup = nullptr;
      break;
    case State::Waiting:
      m_bAnnounced = false;
      LogFailure("not announced on the network (Avahi is not running); students reach this "
                 "teacher by its configured address only until it is");
      break;
    case State::Failed:
      m_bAnnounced = false;
      // A null client means no client could be made at all; with a client, an existing connection
      // broke and any announcement is gone.
      if (client == nullptr) {
        LogFailure(std::string("not announced on the network (Avahi: ") + avahi_strerror(error) +
                   "); students reach this teacher by its configured address only");
      } else {
        LogFailure(std::string("Avahi failed: ") + avahi_strerror(error) +
                   "; no longer announced");
      }
      break;
  }
}

void Announcer::GroupStateStatic(AvahiEntryGroup*, int state, void* data) {
  auto* self = static_cast<Announcer*>(data);
  if (self == nullptr) {
    return;
  }
  // Collision and failure are only logged; m_bAnnounced is left as it was.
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
  // A non-empty group already holds the service, committed or pending, so repeated Running states
  // add it once.
  if (!avahi_entry_group_is_empty(m_pGroup)) {
    return;
  }
  const int result = avahi_entry_group_add_service(
      m_pGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_strName.c_str(),
      TeacherLink::DNSSD_SERVICE_TYPE, nullptr, nullptr, m_uPort, "txtvers=1", nullptr);
  // When adding succeeded but commit failed, result is not negative and the client's last error is
  // reported instead; m_bAnnounced is untouched here and waits for the group's callback.
  if (result < 0 || avahi_entry_group_commit(m_pGroup) < 0) {
    LogFailure(std::string("cannot announce: ") + avahi_strerror(result < 0 ? result
                                                                             : avahi_client_errno(client)));
  }
}

}  // namespace Teacher
