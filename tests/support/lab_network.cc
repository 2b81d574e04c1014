/*
 * Builds a two-machine lab out of network namespaces. Start moves the test process into a new
 * namespace (the student's) and spawns a child that runs unshare --net sleep infinity, whose
 * namespace serves as the teacher's. It then creates a veth pair whose peer goes straight into the
 * teacher's namespace, and configures both ends. Commands for the teacher run through nsenter on
 * that child's /proc link, so the child must stay alive; the destructor kills it. AvahiDaemon runs
 * avahi-daemon on its own PrivateBus with a generated config and a tmpfs /run, and start-up checks
 * read the log file it writes in its folder.
 */
#include "lab_network.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

namespace QelTest {

namespace {

// The link target identifies a network namespace, so two equal targets mean two processes share
// one. Returns empty when the link cannot be read, for example when the process is gone. The
// buffer keeps one byte spare, so longer targets are cut to 127 characters.
std::string NamespaceOf(pid_t pid) {
  char target[128] = {};
  const std::string link = "/proc/" + std::to_string(pid) + "/ns/net";
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, size_t(length)) : "";
}

// A non-zero exit records a failure showing the command line and the command's stderr.
bool Run(const std::vector<std::string>& argv) {
  const CommandResult result = RunCommand(argv);
  if (result.status != 0) {
    std::string line;
    for (const std::string& arg : argv) {
      line += arg + " ";
    }
    ADD_FAILURE() << line << "failed: " << result.err;
    return false;
  }
  return true;
}

// One side of the wire: loopback and the interface up, with its address.
bool BringUp(const std::vector<std::string>& prefix, const std::string& interface,
             const std::string& address) {
  // The prefix is put in front of each command, so the same steps run here (empty prefix) or on
  // the teacher's machine through nsenter. The chain stops at the first failing command.
  auto on = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), prefix.begin(), prefix.end());
    return Run(argv);
  };
  return on({"ip", "link", "set", "lo", "up"}) &&
         on({"ip", "address", "add", address + "/24", "dev", interface}) &&
         on({"ip", "link", "set", interface, "up"});
}

// The daemon as a lab machine runs it, narrowed to the wire and IPv4, with a host name that tells
// the two machines apart (they share this machine's own name).
std::string AvahiConfig(const std::string& interface) {
  return "[server]\n"
         "host-name=" + interface + "\n"
         "use-ipv4=yes\n"
         "use-ipv6=no\n"
         "allow-interfaces=" + interface + "\n"
         "enable-dbus=yes\n"
         "disallow-other-stacks=no\n"
         "[wide-area]\n"
         "enable-wide-area=no\n"
         "[publish]\n"
         "publish-hinfo=no\n"
         "publish-workstation=no\n";
}

}  // namespace

// SIGKILL, then Wait, so the holder of the teacher's namespace is gone when the object goes.
LabNetwork::~LabNetwork() {
  if (m_pTeacherMachine) {
    m_pTeacherMachine->Kill(SIGKILL);
    m_pTeacherMachine->Wait();
  }
}

bool LabNetwork::Start() {
  // Both unshare and creating links in other namespaces require root.
  if (geteuid() != 0) {
    ADD_FAILURE() << "a lab network needs root (network namespaces)";
    return false;
  }
  // Recorded before unshare, so the wait below can tell the teacher's namespace apart from both
  // the original one and the student's.
  const std::string machine = NamespaceOf(getpid());
  if (unshare(CLONE_NEWNET) != 0) {
    ADD_FAILURE() << "cannot make the student machine's network: " << std::strerror(errno);
    return false;
  }
  const std::string student = NamespaceOf(getpid());
  // The child starts in the student's namespace, inherited after unshare, and only leaves it once
  // unshare --net has run. Until then NamespaceOf(teacher) equals student, which is why the wait
  // also rejects that value.
  m_pTeacherMachine = std::make_unique<ChildProcess>(
      std::vector<std::string>{"unshare", "--net", "sleep", "infinity"});
  const pid_t teacher = m_pTeacherMachine->pid();
  // The holder is the teacher's machine once unshare has run, before sleep starts.
  if (!m_pTeacherMachine->started() ||
      !WaitUntil([&] {
        const std::string ns = NamespaceOf(teacher);
        return !ns.empty() && ns != student && ns != machine;
      })) {
    ADD_FAILURE() << "the teacher machine's network did not come up";
    return false;
  }
  // The pair is created in the student's namespace and its peer is placed directly into the
  // teacher's namespace by pid. Each side is then brought up, and the chain stops at the first
  // failure.
  return Run({"ip", "link", "add", kStudentSide, "type", "veth", "peer", "name", kTeacherSide,
              "netns", std::to_string(teacher)}) &&
         BringUp({}, kStudentSide, kStudentAddress) &&
         BringUp(OnTeacherMachine(), kTeacherSide, kTeacherAddress);
}

// Before Start the prefix is empty, so commands run in the current namespace. nsenter joins the
// holder's network namespace through its /proc link, and "--" ends nsenter's options.
std::vector<std::string> LabNetwork::OnTeacherMachine() const {
  if (!m_pTeacherMachine) {
    return {};
  }
  return {"nsenter", "--net=/proc/" + std::to_string(m_pTeacherMachine->pid()) + "/ns/net", "--"};
}

AvahiDaemon::~AvahiDaemon() { Stop(); }

bool AvahiDaemon::Start(const std::string& dir, const std::string& interface,
                        const std::vector<std::string>& prefix) {
  // Stored so that StartDaemon can start the daemon again later with the same folder and machine.
  m_strDir = dir;
  m_Prefix = prefix;
  MakeDirs(dir);
  // The bus takes the machine's policy files, Avahi's among them.
  if (!FileExists("/usr/share/dbus-1/system.d/avahi-dbus.conf")) {
    ADD_FAILURE() << "Avahi is not installed (scripts/deps installs it)";
    return false;
  }
  // The bus comes up before the daemon because the daemon is given its address.
  if (!m_Bus.Start(dir)) {
    return false;
  }
  WriteFile(dir + "/avahi-daemon.conf", AvahiConfig(interface));
  return StartDaemon();
}

bool AvahiDaemon::StartDaemon() {
  // Removes the old log so that a startup line from an earlier run cannot end the wait below.
  RemovePath(m_strDir + "/avahi.log");
  // A private /run in a mount namespace of its own: its pid file and socket never meet those of
  // an Avahi this machine may run.
  std::vector<std::string> argv = m_Prefix;
  // The config and log paths are passed to sh as $1 and $2 ("sh" fills $0), so the paths are never
  // spliced into the script text.
  argv.insert(argv.end(),
              {"unshare", "--mount", "sh", "-c",
               "mount -t tmpfs -o mode=0755 tmpfs /run && exec avahi-daemon --no-drop-root "
               "--no-chroot --no-rlimits --no-proc-title -f \"$1\" >>\"$2\" 2>&1",
               "sh", m_strDir + "/avahi-daemon.conf", m_strDir + "/avahi.log"});
  m_pDaemon = std::make_unique<ChildProcess>(
      argv, std::map<std::string, std::string>{{"DBUS_SYSTEM_BUS_ADDRESS", busAddress()}});
  // The wait ends on the startup line or when the child exits. The final Running() check makes an
  // exit count as failure, and the log is attached to the failure.
  const bool up = m_pDaemon->started() && WaitUntil([&] {
                    return Log().find("Server startup complete") != std::string::npos ||
                           !m_pDaemon->Running();
                  }) &&
                  m_pDaemon->Running();
  if (!up) {
    ADD_FAILURE() << "avahi-daemon did not start: " << Log();
  }
  return up;
}

void AvahiDaemon::StopDaemon() {
  if (!m_pDaemon) {
    return;
  }
  // Falls back to SIGKILL when Wait fails after SIGTERM. The reset lets a later StartDaemon create
  // a fresh child and makes a second call do nothing.
  m_pDaemon->Kill(SIGTERM);
  if (!m_pDaemon->Wait()) {
    m_pDaemon->Kill(SIGKILL);
  }
  m_pDaemon.reset();
}

void AvahiDaemon::Stop() {
  // The daemon is stopped before the bus it uses.
  StopDaemon();
  m_Bus.Stop();
}

std::string AvahiDaemon::Log() const {
  // Empty before Start, when no folder is known.
  return m_strDir.empty() ? "" : ReadFile(m_strDir + "/avahi.log");
}

}  // namespace QelTest
