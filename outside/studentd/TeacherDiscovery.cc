/*
 * Browses Avahi for the teacher service type and keeps a map from each valid teacher name to a
 * HOST:PORT address, capped at kMaxTeachers. State changes of the AvahiConnection drive it:
 * browsing starts when Avahi runs, and the map is cleared when Avahi waits or fails. Each new
 * service is resolved by a one-shot resolver whose answer goes to Found, and each removal goes to
 * Lost.
 */
#include "TeacherDiscovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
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
  if (address->proto != AVAHI_PROTO_INET6) {
    return std::string(text) + ":" + std::to_string(port);
  }
  std::string host = text;
  char name[IF_NAMESIZE] = {};
  if (g_str_has_prefix(text, "fe80:") && if_indextoname(unsigned(interface), name) != nullptr) {
    host += std::string("%") + name;
  }
  return "[" + host + "]:" + std::to_string(port);
}

// The resolver is freed on every event, so each one lives for a single answer; failures and
// unusable names are dropped without a log line.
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
  if (self == nullptr) {
    return;
  }
  switch (event) {
    case AVAHI_BROWSER_NEW:
      // Checked before resolving so that no resolvers start for a full map. Found checks again,
      // since several resolutions can be in flight.
      if (!self->HasRoom()) {
        break;
      }
      // Resolved to the teacher's IPv4 address, so one teacher has one address however many
      // interfaces and protocols announce it.
      if (avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface,
                                     protocol, name, type, domain, AVAHI_PROTO_INET,
                                     AvahiLookupFlags(0), ResolvedStatic, self) == nullptr) {
        Log(std::string("cannot resolve teacher ") + name, true);
      }
      break;
    case AVAHI_BROWSER_REMOVE:
      if (name != nullptr) {
        // A removal also resets the full-map notice, so a later overflow is logged again.
        self->Lost(name);
      }
      break;
    case AVAHI_BROWSER_FAILURE:
      self->BrowseFailed(
          avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(browser))));
      break;
    default:
      break;
  }
}

}  // namespace

// A daemon started before Avahi waits for it instead of never discovering a teacher.
TeacherDiscovery::TeacherDiscovery()
    : m_Avahi([this](TeacherLink::AvahiConnection::State state, AvahiClient* client, int error) {
        AvahiChanged(state, client, error);
      }) {}

// The connection goes first (last member), and the browser and resolvers with its client.
TeacherDiscovery::~TeacherDiscovery() = default;

// Running starts the browser, and Lost forgets it along with the lost client. Waiting or Failed
// empties the map, so only the configured teachers remain on offer.
void TeacherDiscovery::AvahiChanged(TeacherLink::AvahiConnection::State state,
                                    AvahiClient* client, int error) {
  using State = TeacherLink::AvahiConnection::State;
  switch (state) {
    case State::Running:
      Browse(client);
      break;
    case State::Registering:
      break;
    case State::Lost:
      // The browser belonged to the lost client, so the pointer is only reset, and the next
      // Running state creates a new browser.
      m_pBrowser = nullptr;
      break;
    case State::Waiting:
      m_Teachers.clear();
      Log("teachers are not discovered on the network (Avahi is not running); only the "
          "configured teachers are offered until it is",
          true);
      break;
    case State::Failed:
      m_Teachers.clear();
      if (client == nullptr) {
        Log(std::string("teachers are not discovered on the network (Avahi: ") +
                avahi_strerror(error) + "); only the configured teachers are offered",
            true);
      } else {
        Log(std::string("teacher discovery stopped (Avahi: ") + avahi_strerror(error) + ")",
            true);
      }
      break;
  }
}

void TeacherDiscovery::Browse(AvahiClient* client) {
  // An existing browser is kept, so repeated Running states do not browse twice.
  if (m_pBrowser != nullptr) {
    return;
  }
  m_pBrowser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                         TeacherLink::DNSSD_SERVICE_TYPE, nullptr,
                                         AvahiLookupFlags(0), BrowsedStatic, this);
  if (m_pBrowser == nullptr) {
    BrowseFailed(avahi_strerror(avahi_client_errno(client)));
    return;
  }
  Log("looking for teachers on the network", false);
}

// Logs the full-map notice once, until Lost resets the flag.
bool TeacherDiscovery::HasRoom() {
  if (m_Teachers.size() < kMaxTeachers) {
    return true;
  }
  if (!m_bFullLogged) {
    Log("more than " + std::to_string(kMaxTeachers) +
            " teachers announced on the network; the others are passed by",
        true);
    m_bFullLogged = true;
  }
  return false;
}

void TeacherDiscovery::Found(const std::string& name, const std::string& address) {
  auto it = m_Teachers.find(name);
  // An unchanged announcement is ignored. A known teacher with a new address is updated even when
  // the map is full, because only new names need room.
  if (it != m_Teachers.end() && it->second == address) {
    return;
  }
  if (it == m_Teachers.end() && !HasRoom()) {
    return;
  }
  Log("teacher " + name + " found at " + address, false);
  m_Teachers[name] = address;
}

void TeacherDiscovery::Lost(const std::string& name) {
  if (m_Teachers.erase(name) != 0) {
    Log("teacher " + name + " left the network", false);
  }
  m_bFullLogged = false;
}

void TeacherDiscovery::BrowseFailed(const std::string& why) {
  Log("teacher discovery stopped (Avahi: " + why + ")", true);
  m_Teachers.clear();
}

}  // namespace StudentDaemon
