// A lasting Avahi client on the GLib main loop, for the teachers' announcement and the students'
// discovery. Started before Avahi, it waits for it (AVAHI_CLIENT_NO_FAIL); when Avahi goes away
// (stopped, restarted by an upgrade) the client, which never recovers from that, is replaced by a
// new one that waits for Avahi again. Its owner hears each change through one state callback and
// builds its browser or entry group on the running client.
//
// Single-threaded: runs in the thread-default main context of its creator.
#pragma once

#include <glib.h>

#include <functional>

struct AvahiClient;
struct AvahiGLibPoll;

namespace TeacherLink {

class AvahiConnection {
 public:
  enum class State {
    // The client runs (client set): browse or announce now. Again after every reconnection.
    Running,
    // The server is renaming itself or registering the host (client set): announcements reset.
    Registering,
    // Avahi went away: the client, and whatever was made through it, is freed soon after; a
    // new client follows (Waiting, then Running when Avahi is back).
    Lost,
    // Avahi is not running, told once per absence. Running follows when Avahi comes.
    Waiting,
    // For good: error is Avahi's code; client is null when none could be made at all.
    Failed,
  };
  using StateChanged = std::function<void(State state, AvahiClient* client, int error)>;

  // changed may run before the constructor returns (a client that is already running).
  explicit AvahiConnection(StateChanged changed);
  ~AvahiConnection();  // frees the client, and with it everything made through it
  AvahiConnection(const AvahiConnection&) = delete;
  AvahiConnection& operator=(const AvahiConnection&) = delete;

 private:
  static void ClientStateStatic(AvahiClient* client, int state, void* data);
  static gboolean ReconnectStatic(gpointer data);
  void Connect();
  void Waiting();

  const StateChanged m_Changed;
  AvahiGLibPoll* m_pPoll = nullptr;
  AvahiClient* m_pClient = nullptr;
  guint m_uReconnect = 0;  // a new client after Avahi went away
  bool m_bWaitingTold = false;
};

}  // namespace TeacherLink
