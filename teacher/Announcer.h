// Announces the teacher's service on the local network with DNS-SD through Avahi: an instance
// named after the teacher, of the type _qelvane-teacher._tcp, on the service's port. Without a
// running Avahi daemon it says so once (level 2) and the service runs on unannounced (students
// then reach it only by a configured address) until Avahi comes, or comes back, and the
// announcement is made again.
#pragma once

#include <glib.h>

#include <string>

#include "AvahiConnection.h"

struct AvahiClient;
struct AvahiEntryGroup;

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
  void AvahiChanged(TeacherLink::AvahiConnection::State state, AvahiClient* client, int error);
  static void GroupStateStatic(AvahiEntryGroup* group, int state, void* data);
  void Register(AvahiClient* client);

  const std::string m_strName;
  const guint16 m_uPort;
  AvahiEntryGroup* m_pGroup = nullptr;  // the client's, freed with it
  bool m_bAnnounced = false;
  // Last: its callbacks use the members above, from its constructor on.
  TeacherLink::AvahiConnection m_Avahi;
};

}  // namespace Teacher
