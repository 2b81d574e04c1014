// Teachers found on the local network: an Avahi service browser for the teachers' DNS-SD type
// and a resolver per instance, kept up to date as teachers come and go. Without a running Avahi
// daemon it writes one level-2 line and finds nothing; the configured teachers still work.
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
  void Failed(const std::string& why);

 private:
  AvahiGLibPoll* m_pPoll = nullptr;
  AvahiClient* m_pClient = nullptr;
  AvahiServiceBrowser* m_pBrowser = nullptr;
  std::map<std::string, std::string> m_Teachers;
};

}  // namespace StudentDaemon
