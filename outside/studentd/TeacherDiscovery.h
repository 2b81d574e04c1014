// Teachers found on the local network: an Avahi service browser for the teachers' DNS-SD type
// and a resolver per instance, kept up to date as teachers come and go. Without a running Avahi
// daemon it writes one level-2 line and finds nothing, and starts browsing when Avahi comes (or
// comes back); the configured teachers work throughout.
#pragma once

#include <glib.h>

#include <map>
#include <string>

#include "AvahiConnection.h"

struct AvahiClient;
struct AvahiServiceBrowser;

namespace StudentDaemon {

class TeacherDiscovery {
 public:
  TeacherDiscovery();
  ~TeacherDiscovery();
  TeacherDiscovery(const TeacherDiscovery&) = delete;
  TeacherDiscovery& operator=(const TeacherDiscovery&) = delete;

  // Teacher name -> HOST:PORT, of the teachers resolved so far.
  const std::map<std::string, std::string>& teachers() const { return m_Teachers; }

  // For the Avahi callbacks.
  void Found(const std::string& name, const std::string& address);
  void Lost(const std::string& name);
  void BrowseFailed(const std::string& why);
  // Whether another teacher may be added; any host on the network can announce one.
  bool HasRoom();

 private:
  void AvahiChanged(TeacherLink::AvahiConnection::State state, AvahiClient* client, int error);
  void Browse(AvahiClient* client);

  AvahiServiceBrowser* m_pBrowser = nullptr;  // the client's, freed with it
  std::map<std::string, std::string> m_Teachers;
  bool m_bFullLogged = false;
  // Last: its callbacks use the members above, from its constructor on.
  TeacherLink::AvahiConnection m_Avahi;

  static constexpr size_t kMaxTeachers = 256;
};

}  // namespace StudentDaemon
