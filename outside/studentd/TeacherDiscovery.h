// Teachers found on the local network: an Avahi service browser for the teachers' DNS-SD type
// and a resolver per instance, kept up to date as teachers come and go. Without a running Avahi
// daemon it writes one level-2 line and finds nothing, and starts browsing when Avahi comes (or
// comes back); the configured teachers work throughout.
#pragma once

#include <glib.h>

#include <map>
#include <string>

struct AvahiClient;
struct AvahiGLibPoll;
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
  void Browse(AvahiClient* client);
  void Waiting();
  void ClientFailed(int error);
  void BrowseFailed(const std::string& why);
  // Whether another teacher may be added; any host on the network can announce one.
  bool HasRoom();

 private:
  void Connect();

  AvahiGLibPoll* m_pPoll = nullptr;
  AvahiClient* m_pClient = nullptr;
  AvahiServiceBrowser* m_pBrowser = nullptr;
  std::map<std::string, std::string> m_Teachers;
  guint m_uReconnect = 0;  // a new client after Avahi went away
  bool m_bWaitingLogged = false;
  bool m_bFullLogged = false;

  static constexpr size_t kMaxTeachers = 256;
};

}  // namespace StudentDaemon
