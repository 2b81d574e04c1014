/*
 * Keeps one Avahi client alive on the GLib main loop. The constructor makes the poll adapter and
 * the first client, and Avahi's state callback turns each client state into a State for the owner.
 * When the client fails with AVAHI_ERR_DISCONNECTED, an idle source frees it and Connect makes a
 * fresh one. m_bWaitingTold limits Waiting to one report per absence and is reset when Running
 * comes.
 */
#include "AvahiConnection.h"

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-glib/glib-watch.h>

namespace TeacherLink {

AvahiConnection::AvahiConnection(StateChanged changed) : m_Changed(std::move(changed)) {
  m_pPoll = avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT);
  Connect();
}

AvahiConnection::~AvahiConnection() {
  // A pending reconnection holds this object as its data, so it must be removed before the object
  // goes.
  if (m_uReconnect != 0) {
    g_source_remove(m_uReconnect);
  }
  if (m_pClient != nullptr) {
    avahi_client_free(m_pClient);
  }
  avahi_glib_poll_free(m_pPoll);
}

void AvahiConnection::Connect() {
  int error = 0;
  // With AVAHI_CLIENT_NO_FAIL a client is made even while the daemon is absent; nullptr here means
  // even that failed, and error tells why.
  m_pClient = avahi_client_new(avahi_glib_poll_get(m_pPoll), AVAHI_CLIENT_NO_FAIL,
                               [](AvahiClient* client, AvahiClientState state, void* data) {
                                 ClientStateStatic(client, int(state), data);
                               },
                               this, &error);
  if (m_pClient == nullptr) {
    m_Changed(State::Failed, nullptr, error);
  }
}

void AvahiConnection::Waiting() {
  if (m_bWaitingTold) {
    return;
  }
  m_bWaitingTold = true;
  m_Changed(State::Waiting, nullptr, 0);
}

// Runs inside avahi_client_new too, before m_pClient is set: the client comes as an argument.
void AvahiConnection::ClientStateStatic(AvahiClient* client, int state, void* data) {
  auto* self = static_cast<AvahiConnection*>(data);
  switch (AvahiClientState(state)) {
    case AVAHI_CLIENT_S_RUNNING:
      // Clears the flag so that the next absence is reported again.
      self->m_bWaitingTold = false;
      self->m_Changed(State::Running, client, 0);
      break;
    // A host-name collision is reported the same as registering: either way the owner's
    // announcements start over.
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      self->m_Changed(State::Registering, client, 0);
      break;
    case AVAHI_CLIENT_CONNECTING:
      self->Waiting();
      break;
    case AVAHI_CLIENT_FAILURE: {
      const int error = avahi_client_errno(client);
      // Only a lost daemon is recovered; any other failure is final and no new client is made.
      if (error != AVAHI_ERR_DISCONNECTED) {
        self->m_Changed(State::Failed, client, error);
        break;
      }
      self->m_Changed(State::Lost, client, error);
      self->Waiting();
      // Not from inside the old client's own callback.
      if (self->m_uReconnect == 0) {
        self->m_uReconnect = g_idle_add(ReconnectStatic, self);
      }
      break;
    }
    default:
      break;
  }
}

gboolean AvahiConnection::ReconnectStatic(gpointer data) {
  auto* self = static_cast<AvahiConnection*>(data);
  self->m_uReconnect = 0;
  // The old client is freed here, outside its own callback, and Connect then makes its successor.
  avahi_client_free(self->m_pClient);
  self->m_pClient = nullptr;
  self->Connect();
  return G_SOURCE_REMOVE;
}

}  // namespace TeacherLink
