// qel-teacherd: the teacher's service, in the foreground until SIGTERM or SIGINT.
//
//   qel-teacherd --name NAME --cert FILE --key FILE [--listen HOST:PORT]
//   qel-teacherd --config FILE [options that win over the file's]
#include <glib-unix.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Announcer.h"
#include "CertAuthority.h"
#include "ConsoleServer.h"
#include "TeacherLinkProtocol.h"
#include "TeacherConfig.h"
#include "TeacherLog.h"
#include "TeacherService.h"

namespace {

// Values from the command line; an empty string means the option was not given, which is what lets
// ApplySettingsFile fill it.
struct Options {
  std::string name;
  std::string cert;
  std::string key;
  std::string listen;
  std::string config;
};

int Usage() {
  std::fprintf(stderr,
               "usage: qel-teacherd --name NAME --cert FILE --key FILE [--listen HOST:PORT]\n"
               "       qel-teacherd --config FILE [--name NAME] [--cert FILE] [--key FILE] "
               "[--listen HOST:PORT]\n"
               "  default: every address, port %u\n",
               unsigned(TeacherLink::DEFAULT_PORT));
  return 2;
}

// Every option takes a value, so each pass reads two arguments; an option missing its value, or an
// unknown one, fails. When an option repeats, the last value wins.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      return false;
    }
    const std::string value = argv[++i];
    if (option == "--name") {
      options.name = value;
    } else if (option == "--cert") {
      options.cert = value;
    } else if (option == "--key") {
      options.key = value;
    } else if (option == "--listen") {
      options.listen = value;
    } else if (option == "--config") {
      options.config = value;
    } else {
      return false;
    }
  }
  // Succeeds with --config alone, or with all of name, cert and key. For example, "--name A --cert
  // c" with no --key and no --config returns false, and main exits through Usage with status 2.
  return !options.config.empty() ||
         (!options.name.empty() && !options.cert.empty() && !options.key.empty());
}

// Fills what the command line left open from the settings file.
bool ApplySettingsFile(Options& options, std::string& error) {
  Teacher::TeacherSettings settings;
  if (!Teacher::ReadTeacherSettings(options.config, settings, error)) {
    return false;
  }
  // Command-line values win. Nothing here checks that name, cert and key are set once the file has
  // been applied.
  if (options.name.empty()) {
    options.name = settings.name;
  }
  if (options.cert.empty()) {
    options.cert = settings.cert;
  }
  if (options.key.empty()) {
    options.key = settings.key;
  }
  if (options.listen.empty()) {
    options.listen = settings.listen;
  }
  return true;
}

// HOST:PORT, [V6]:PORT or HOST (the default port); the host must be an address or resolve.
bool ParseListen(const std::string& text, GInetAddress*& address, guint16& port,
                 std::string& error) {
  GError* gerror = nullptr;
  GSocketConnectable* parsed = g_network_address_parse(text.c_str(), TeacherLink::DEFAULT_PORT,
                                                       &gerror);
  if (parsed == nullptr) {
    error = "--listen " + text + ": " + gerror->message;
    g_error_free(gerror);
    return false;
  }
  const std::string host = g_network_address_get_hostname(G_NETWORK_ADDRESS(parsed));
  port = g_network_address_get_port(G_NETWORK_ADDRESS(parsed));
  g_object_unref(parsed);
  // A literal address is tried first. Otherwise the name is resolved synchronously and the first
  // result is kept with its own reference, because the list is freed. The caller owns the returned
  // reference.
  address = g_inet_address_new_from_string(host.c_str());
  if (address != nullptr) {
    return true;
  }
  GList* found = g_resolver_lookup_by_name(g_resolver_get_default(), host.c_str(), nullptr,
                                           &gerror);
  if (found == nullptr) {
    error = "--listen " + text + ": " + gerror->message;
    g_error_free(gerror);
    return false;
  }
  address = G_INET_ADDRESS(g_object_ref(found->data));
  g_resolver_free_addresses(found);
  return true;
}

// Returning G_SOURCE_CONTINUE keeps the signal handler installed during the shutdown that follows.
gboolean QuitStatic(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

// Logs the reason and gives exit status 1, distinct from the usage status of 2.
int Fail(const std::string& why) {
  Teacher::LogFailure(why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    return Usage();
  }
  // With SIGPIPE ignored, writing to a socket the peer has closed returns an error instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  if (!options.config.empty() && !ApplySettingsFile(options, error)) {
    return Fail(error);
  }
  std::string certName;
  // The certificate must name exactly the teacher's name; a mismatch stops startup before the key
  // is loaded.
  if (!Teacher::CertificateName(options.cert, certName, error)) {
    return Fail(error);
  }
  if (certName != options.name) {
    return Fail("the certificate names \"" + Teacher::Printable(certName) + "\", not \"" +
                Teacher::Printable(options.name) + "\"");
  }
  GError* gerror = nullptr;
  // Loads the certificate and its private key together; any load error is copied out before the
  // GError is freed.
  GTlsCertificate* certificate =
      g_tls_certificate_new_from_files(options.cert.c_str(), options.key.c_str(), &gerror);
  if (certificate == nullptr) {
    error = gerror->message;
    g_error_free(gerror);
    return Fail("cannot load the certificate: " + error);
  }
  GInetAddress* address = nullptr;
  // Without --listen, the address stays null (every address) and the default port is used.
  guint16 port = TeacherLink::DEFAULT_PORT;
  if (!options.listen.empty() && !ParseListen(options.listen, address, port, error)) {
    // The service has not been created yet, so this reference is the only one and must be dropped
    // here.
    g_object_unref(certificate);
    return Fail(error);
  }

  auto service = std::make_unique<Teacher::TeacherService>(options.name, certificate);
  // The service keeps its own reference, so the local one is released at once.
  g_object_unref(certificate);
  const bool listening = service->Listen(address, port, error);
  // The address is released whether or not Listen succeeded.
  if (address != nullptr) {
    g_object_unref(address);
  }
  if (!listening) {
    return Fail("cannot listen: " + error);
  }
  auto console = std::make_unique<Teacher::ConsoleServer>(*service);
  if (!console->Start(error)) {
    return Fail("console: " + error);
  }
  // Uses the port actually bound, which differs from the requested one when port 0 was asked for.
  auto announcer = std::make_unique<Teacher::Announcer>(options.name, service->port());

  // One line on standard output once students and the console can connect.
  std::printf("listening on port %u\n", unsigned(service->port()));
  // Flushing makes the line visible at once to a process reading standard output through a pipe.
  std::fflush(stdout);
  Teacher::LogInfo("teacher \"" + Teacher::Printable(options.name) + "\" listening on port " +
                   std::to_string(service->port()));

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // g_unix_signal_add delivers the signal inside the main loop, so QuitStatic runs in the main
  // context and not in a signal handler.
  g_unix_signal_add(SIGTERM, QuitStatic, loop);
  g_unix_signal_add(SIGINT, QuitStatic, loop);
  g_main_loop_run(loop);
  // The students hear that the teacher closed, rather than losing the link.
  service->EndAll();
  // Pumps the main context for up to one second so the goodbye messages are written and the links
  // close. It stops early once LinkCount reaches zero, and sleeps 10 ms when nothing is pending
  // instead of spinning.
  const gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (service->LinkCount() > 0 && g_get_monotonic_time() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) {
      g_usleep(10000);
    }
  }
  // Torn down in reverse order of creation; the console holds a reference to the service, so it
  // must go first.
  announcer.reset();
  console.reset();
  service.reset();
  g_main_loop_unref(loop);
  return 0;
}
