#include "TeacherDiscovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-glib/glib-watch.h>
#include <net/if.h>

#include "QELLog.h"
#include "TeacherLinkProtocol.h"

namespace StudentDaemon {

using LibQELData::CQELLog;

namespace {

void Log(const std::string& text, bool failure) {
  CQELLog::WriteLine("qel-studentd: " + text,
                     failure ? LibQELData::QEL_LOG_FAILURE : LibQELData::QEL_LOG_INFO, "", false);
}

// HOST:PORT for an address Avahi resolved; a link-local IPv6 address names its interface.
std::string AddressText(const AvahiAddress* address, AvahiIfIndex interface, uint16_t port) {
  char text[AVAHI_ADDRESS_STR_MAX] = {};
  avahi_address_snprint(text, sizeof text, address);
  if (address->proto != AVAHI_PROTO_INET6) return std::string(text) + ":" + std::to_string(port);
  std::string host = text;
  char name[IF_NAMESIZE] = {};
  if (g_str_has_prefix(text, "fe80:") && if_indextoname(unsigned(interface), name) != nullptr) {
    host += std::string("%") + name;
  }
  return "[" + host + "]:" + std::to_string(port);
}

void ResolvedStatic(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                    AvahiResolverEvent event, const char* name, const char*, const char*,
                    const char*, const AvahiAddress* address, uint16_t port, AvahiStringList*,
                    AvahiLookupResultFlags, void* data) {
  auto* self = static_cast<TeacherDiscovery*>(data);
  if (self != nullptr && event == AVAHI_RESOLVER_FOUND && name != nullptr && address != nullptr &&
      TeacherLink::IsValidField(name)) {
    self->Found(name, AddressText(address, interface, port));
  }
  avahi_service_resolver_free(resolver);
}

void BrowsedStatic(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                   AvahiBrowserEvent event, const char* name, const char* type,
                   const char* domain, AvahiLookupResultFlags, void* data) {
  auto* self = static_cast<TeacherDiscovery*>(data);
  if (self == nullptr) return;
  switch (event) {
    case AVAHI_BROWSER_NEW:
      // Resolved to the teacher's IPv4 address, so one teacher has one address however many
      // interfaces and protocols announce it.
      if (avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface,
                                     protocol, name, type, domain, AVAHI_PROTO_INET,
                                     AvahiLookupFlags(0), ResolvedStatic, self) == nullptr) {
        Log(std::string("cannot resolve teacher ") + name, true);
      }
      break;
    case AVAHI_BROWSER_REMOVE:
      if (name != nullptr) self->Lost(name);
      break;
    case AVAHI_BROWSER_FAILURE:
      self->Failed(avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(browser))));
      break;
    default:
      break;
  }
}

void ClientStateStatic(AvahiClient* client, AvahiClientState state, void* data) {
  auto* self = static_cast<TeacherDiscovery*>(data);
  if (self == nullptr) return;
  if (state == AVAHI_CLIENT_S_RUNNING) {
    self->Browse(client);
  } else if (state == AVAHI_CLIENT_FAILURE) {
    self->Failed(avahi_strerror(avahi_client_errno(client)));
  }
}

}  // namespace

TeacherDiscovery::TeacherDiscovery() {
  m_pPoll = avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT);
  int error = 0;
  m_pClient = avahi_client_new(avahi_glib_poll_get(m_pPoll), AvahiClientFlags(0),
                               ClientStateStatic, this, &error);
  if (m_pClient == nullptr) {
    Log(std::string("teachers are not discovered on the network (Avahi: ") +
            avahi_strerror(error) + "); only the configured teachers are offered",
        true);
  }
}

TeacherDiscovery::~TeacherDiscovery() {
  // Freeing the client frees its browser and resolvers.
  if (m_pClient != nullptr) avahi_client_free(m_pClient);
  avahi_glib_poll_free(m_pPoll);
}

void TeacherDiscovery::Browse(AvahiClient* client) {
  if (m_pBrowser != nullptr) return;
  m_pBrowser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                         TeacherLink::DNSSD_SERVICE_TYPE, nullptr,
                                         AvahiLookupFlags(0), BrowsedStatic, this);
  if (m_pBrowser == nullptr) Failed(avahi_strerror(avahi_client_errno(client)));
}

void TeacherDiscovery::Found(const std::string& name, const std::string& address) {
  auto it = m_Teachers.find(name);
  if (it != m_Teachers.end() && it->second == address) return;
  Log("teacher " + name + " found at " + address, false);
  m_Teachers[name] = address;
}

void TeacherDiscovery::Lost(const std::string& name) { m_Teachers.erase(name); }

void TeacherDiscovery::Failed(const std::string& why) {
  Log("teacher discovery stopped (Avahi: " + why + ")", true);
  m_Teachers.clear();
}

}  // namespace StudentDaemon
