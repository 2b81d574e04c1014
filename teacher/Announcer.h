// Announces the teacher's service on the local network with DNS-SD through Avahi: an instance
// named after the teacher, of the type _qelvane-teacher._tcp, on the service's port. Without a
// running Avahi daemon it says so once (level 2) and the service runs on unannounced (students
// then reach it only by a configured address) until Avahi comes, or comes back, and the
// announcement is made again.
#pragma once

#include <glib.h>

#include <string>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiGLibPoll;

namespace Teacher {

class Announcer {
 public:
  Announcer(const std::string& name, guint16 port);
  ~Announcer();
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  // Whether the announcement is registered with Avahi (for the log and tests).
  bool announced() const { return m_bAnnounced; }

 private:
  static void ClientStateStatic(AvahiClient* client, int state, void* data);
  static void GroupStateStatic(AvahiEntryGroup* group, int state, void* data);
  void Connect();
  void Register(AvahiClient* client);
  void Waiting();
  void Failed(int error);

  const std::string m_strName;
  const guint16 m_uPort;
  AvahiGLibPoll* m_pPoll = nullptr;
  AvahiClient* m_pClient = nullptr;
  AvahiEntryGroup* m_pGroup = nullptr;
  bool m_bAnnounced = false;
  guint m_uReconnect = 0;  // a new client after Avahi went away
  bool m_bWaitingLogged = false;
};

}  // namespace Teacher
