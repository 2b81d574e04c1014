/*
 * Starts, stops and queries the student daemon for tests. Start chooses a bus: the config's
 * address, the one a test already made this process's system bus, or a PrivateBus of its own that
 * is kept across restarts. It then waits until no daemon owns the student name, launches the
 * daemon with that bus in its environment, and polls until the daemon owns the name or exits. Stop
 * and Kill signal the child, then wait for it to exit and for the name to leave the bus. Each name
 * check opens and closes a connection of its own, and the static helpers run qel-studentctl,
 * setting the bus through env when an address is given.
 */
#include "ipc_daemon.h"

#include <signal.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"

namespace QelTest {

namespace {

// An empty address asks GIO for the current address of STUDENT_BUS_TYPE instead of using a shared
// connection. The new connection authenticates as a client and registers with the message bus. On
// failure it records a test failure and returns null; the caller must close and unref any non-null
// result.
GDBusConnection* OpenBus(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* bus = nullptr;
  // The process's system bus as its environment names it now (a test's bus may have replaced
  // another), on a connection of its own.
  gchar* current = address.empty()
                       ? g_dbus_address_get_for_bus_sync(QELStudentProtocol::STUDENT_BUS_TYPE,
                                                         nullptr, &error)
                       : g_strdup(address.c_str());
  if (current != nullptr) {
    bus = g_dbus_connection_new_for_address_sync(
        current,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(current);
  }
  if (bus == nullptr) {
    ADD_FAILURE() << "no bus: " << error->message;
    g_error_free(error);
  }
  return bus;
}

// With an empty address the child inherits this process's bus variable unchanged; otherwise
// kStudentBusVariable is set to the address.
std::map<std::string, std::string> BusEnv(const std::string& address) {
  if (address.empty()) {
    return {};
  }
  return {{kStudentBusVariable, address}};
}

}  // namespace

StudentDaemonProcess::~StudentDaemonProcess() {
  Stop();
}

std::string StudentDaemonProcess::DaemonPath() { return QEL_ROOT "/usr/sbin/qel-studentd"; }

std::string StudentDaemonProcess::ControlPath() { return QEL_ROOT "/usr/sbin/qel-studentctl"; }

// Asks the bus driver with a 5000 ms timeout. A failed or timed-out call counts as no owner, so
// false does not tell a free name from an unreachable bus.
bool StudentDaemonNameHasOwner(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", QELStudentProtocol::STUDENT_BUS_NAME),
      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned != FALSE;
}

// Each call makes a fresh connection and closes it before unref, so repeated polling leaves no
// connection open.
bool StudentDaemonProcess::NameHasOwner(const std::string& busAddress) {
  GDBusConnection* bus = OpenBus(busAddress);
  if (bus == nullptr) {
    return false;
  }
  const bool owned = StudentDaemonNameHasOwner(bus);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return owned;
}

bool StudentDaemonProcess::Start(const StudentDaemonConfig& config, Millis timeout) {
  // A running daemon is stopped first, so calling Start again restarts it.
  if (Running()) {
    Stop();
  }
  m_strBusAddress = config.busAddress;
  // A test's bus already made the process's system bus (a test program's one bus) is the one.
  if (m_strBusAddress.empty() && !m_pOwnBus) {
    m_strBusAddress = PrivateBus::ProcessBusAddress();
  }
  // Still empty means neither the config nor the process named a bus. The PrivateBus is created
  // only once and is reused on later Starts.
  if (m_strBusAddress.empty()) {
    if (!m_pOwnBus) {
      m_pOwnBus = std::make_unique<PrivateBus>();
      if (!m_pOwnBus->StartAsStudentBus()) {
        ADD_FAILURE() << "no bus set up like the system bus for the student daemon";
        return false;
      }
    }
    m_strBusAddress = m_pOwnBus->address();
  }
  // Requires the name to be free first; otherwise a daemon left over from elsewhere would be taken
  // for this one.
  if (!WaitForName(false, timeout)) {
    ADD_FAILURE() << "another student daemon owns " << QELStudentProtocol::STUDENT_BUS_NAME;
    return false;
  }
  std::vector<std::string> argv = {DaemonPath(), "--config-dir",
                                   config.configDir.empty() ? LibQELData::CONFIG_FILE_DIR
                                                            : config.configDir,
                                   "--fail-delay-ms", std::to_string(config.failDelayMs)};
  argv.insert(argv.end(), config.extraArgs.begin(), config.extraArgs.end());
  // The USB storage rule of a test's daemon stays in the test's folder, out of the shared root.
  if (!config.configDir.empty() &&
      std::find(argv.begin(), argv.end(), "--polkit-rules-dir") == argv.end()) {
    argv.insert(argv.end(), {"--polkit-rules-dir", config.configDir + "/polkit-rules/"});
  }
  // config.env is applied after the bus variable, so a test can override it.
  std::map<std::string, std::string> env = BusEnv(m_strBusAddress);
  for (const auto& kv : config.env) {
    env[kv.first] = kv.second;
  }
  m_pChild = std::make_unique<ChildProcess>(argv, env);
  if (!m_pChild->started()) {
    return false;
  }
  // The wait ends early if the child exits, so a crash does not use up the whole timeout. The
  // Running() check after it then turns such an exit into a failure.
  bool ready = WaitUntil([this] { return !m_pChild->Running() || NameHasOwner(m_strBusAddress); },
                         timeout) &&
               m_pChild->Running();
  if (!ready) {
    ADD_FAILURE() << "the student daemon did not take its bus name";
  }
  return ready;
}

// Uses m_strBusAddress as set by Start; before any Start it is empty, so the process's system bus
// is checked.
bool StudentDaemonProcess::WaitForName(bool owned, Millis timeout) {
  return WaitUntil([this, owned] { return NameHasOwner(m_strBusAddress) == owned; }, timeout);
}

// Does nothing and returns true when there is no child or it has already exited. The name wait
// runs only after Wait succeeds, and each wait gets the full timeout, so Stop can take up to twice
// the timeout.
bool StudentDaemonProcess::Stop(Millis timeout) {
  if (!m_pChild || !m_pChild->Running()) {
    return true;
  }
  m_pChild->Kill(SIGTERM);
  bool ended = m_pChild->Wait(timeout) && WaitForName(false, timeout);
  if (!ended) {
    ADD_FAILURE() << "the student daemon did not end on SIGTERM";
  }
  return ended;
}

// Same steps as Stop with SIGKILL, but a timeout only returns false and records no failure.
bool StudentDaemonProcess::Kill(Millis timeout) {
  if (!m_pChild || !m_pChild->Running()) {
    return true;
  }
  m_pChild->Kill(SIGKILL);
  return m_pChild->Wait(timeout) && WaitForName(false, timeout);
}

bool StudentDaemonProcess::Running() { return m_pChild && m_pChild->Running(); }

pid_t StudentDaemonProcess::pid() const { return m_pChild ? m_pChild->pid() : -1; }

// With busAddress, env sets kStudentBusVariable for this one command only, for example env
// VAR=ADDR CONTROL clients; without it, qel-studentctl inherits this process's environment.
CommandResult StudentDaemonProcess::Control(const std::vector<std::string>& args,
                                            const std::string& busAddress) {
  std::vector<std::string> argv;
  if (!busAddress.empty()) {
    argv = {"env", std::string(kStudentBusVariable) + "=" + busAddress};
  }
  argv.push_back(ControlPath());
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv);
}

// Counts newline characters in the clients output as registered clients, and a non-zero exit
// counts as not yet. For example, output "a\nb\n" gives 2, which satisfies count 1 or 2. Each poll
// starts a new process.
bool StudentDaemonProcess::WaitForClients(size_t count, Millis timeout,
                                          const std::string& busAddress) {
  return WaitUntil(
      [&] {
        CommandResult r = Control({"clients"}, busAddress);
        if (r.status != 0) {
          return false;
        }
        size_t lines = 0;
        for (char c : r.out) {
          lines += c == '\n';
        }
        return lines >= count;
      },
      timeout);
}

}  // namespace QelTest
