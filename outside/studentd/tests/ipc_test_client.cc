// qel-ipc-test-client: a program that uses libqel.so as the suite's programs do, driven by its
// arguments, so tests can run it as another user or in another process.
//
//   qel-ipc-test-client COMMAND... where each command is one of
//     verify USER PASSWORD        VerifyUserPassword
//     save METHOD FILE            SaveStudentInfo, SaveLocalTabNavPolicy, ... with FILE's text
//     post CODE TEXT              PostMessage
//     newhandle                   release the handle and continue on a new one
//     posts N CODE TEXT           PostMessage N times; RESULT is the last refusal (0: none),
//                                 RETURN how many were refused
//     register N                  N more bus connections, each registering a callback path;
//                                 RETURN how many were accepted, RESULT the last refusal
//     hold FILE                   waits until FILE exists, at most 120 s (the connections stay
//                                 open meanwhile); RETURN -1 when it never came
//     calls N METHOD FILE         the daemon's METHOD with FILE's text, N times, on a bus
//                                 connection of its own; RESULT is the first answer, RETURN how
//                                 many answers differed from it
//     numbered N CODE TEXT        PostMessage N times, TEXT followed by " 1" ... " N"
//     connects N NAME             ConnectTeacher(NAME) N times; RETURN how many were refused
//     unread-flood N SECONDS      N connections that never read call Introspect in batches just
//                                 under the bus's limit of pending calls; RETURN the calls sent
//     lock-status SECONDS         GetLockStatus every 20 ms; RETURN the calls, RESULT how many
//                                 were not answered; before it a line "slowest MS bus MS": the
//                                 slowest answer, and the bus's own slowest (GetId each time)
//   and prints one line "NAME RETURN RESULT" per command.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>

#include <vector>

#include "IPCStudentAPI.h"
#include "QELStudentProtocol.h"
#include "raw_bus_client.h"

namespace {

using IPCAPI::IPCStudentAPI;

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int Save(IPCStudentAPI* api, const std::string& method, const std::string& xml, int& result) {
  if (method == "SaveStudentInfo") {
    return api->SaveStudentInfo(xml, result);
  }
  if (method == "SaveLocalTabNavPolicy") {
    return api->SaveLocalTabNavPolicy(xml, result);
  }
  if (method == "SaveLocalSchedulePolicy") {
    return api->SaveLocalSchedulePolicy(xml, result);
  }
  if (method == "HardWareControl") {
    return api->HardWareControl(xml, result);
  }
  return -100;
}

// Each connection is a caller of its own on the bus, as separate programs would be.
int RegisterMany(int count, std::vector<GDBusConnection*>& kept, int& lastRefusal) {
  namespace P = QELStudentProtocol;
  // Many connections need many descriptors.
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  const char* address = g_getenv("DBUS_SYSTEM_BUS_ADDRESS");
  int accepted = 0;
  lastRefusal = 0;
  for (int i = 0; i < count && address != nullptr; ++i) {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus == nullptr) {
      lastRefusal = -1;
      break;
    }
    kept.push_back(bus);
    const std::string path = std::string(P::CLIENT_PATH_PREFIX) + "many" + std::to_string(i);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH, P::STUDENT_INTERFACE, "Register",
        g_variant_new("(o)", path.c_str()), G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NONE,
        P::CALL_TIMEOUT_MS, nullptr, nullptr);
    int result = -1;
    if (reply != nullptr) {
      g_variant_get(reply, "(i)", &result);
      g_variant_unref(reply);
    }
    if (result == 0) {
      ++accepted;
    } else {
      lastRefusal = result;
    }
  }
  return accepted;
}

// A method of the programs' interface that takes one text, called directly.
int CallWithText(GDBusConnection* bus, const std::string& method, const std::string& text) {
  namespace P = QELStudentProtocol;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH, P::STUDENT_INTERFACE, method.c_str(),
      g_variant_new("(s)", text.c_str()), G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NONE,
      P::CALL_TIMEOUT_MS, nullptr, nullptr);
  int result = -1;
  if (reply != nullptr) {
    g_variant_get(reply, "(i)", &result);
    g_variant_unref(reply);
  }
  return result;
}

int CallMany(int count, const std::string& method, const std::string& text, int& first) {
  const char* address = g_getenv("DBUS_SYSTEM_BUS_ADDRESS");
  GDBusConnection* bus =
      address == nullptr
          ? nullptr
          : g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
  first = -1;
  if (bus == nullptr) {
    return -1;
  }
  int differing = 0;
  for (int i = 0; i < count; ++i) {
    const int result = CallWithText(bus, method, text);
    if (i == 0) {
      first = result;
    }
    if (result != first) {
      ++differing;
    }
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return differing;
}

// Calls that pile their answers up unread, from n connections, for the given time.
int UnreadFlood(int connections, int seconds) {
  const char* address = g_getenv("DBUS_SYSTEM_BUS_ADDRESS");
  std::vector<std::unique_ptr<StudentDaemonTest::RawBusClient>> clients;
  for (int i = 0; i < connections && address != nullptr; ++i) {
    clients.push_back(std::make_unique<StudentDaemonTest::RawBusClient>());
    if (!clients.back()->Connect(address)) {
      return -1;
    }
  }
  int sent = 0;
  const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < end) {
    for (auto& client : clients) {
      for (int n = 0; n < 100; ++n) {
        sent += client->Call("org.freedesktop.DBus.Introspectable", "Introspect");
      }
    }
    g_usleep(50000);
  }
  return sent;
}

// Also asks the bus itself each time: what is slow in the bus is slow for every client.
int LockStatusLoop(IPCStudentAPI* api, int seconds, int& failed, gint64& slowestUs,
                   gint64& slowestBusUs) {
  int calls = 0;
  failed = 0;
  slowestUs = 0;
  slowestBusUs = 0;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < end) {
    bool locked = false;
    gint64 start = g_get_monotonic_time();
    failed += api->GetLockStatus(locked) != 0;
    slowestUs = std::max(slowestUs, g_get_monotonic_time() - start);
    start = g_get_monotonic_time();
    GVariant* id = bus == nullptr ? nullptr
                                  : g_dbus_connection_call_sync(
                                        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 25000, nullptr, nullptr);
    if (id != nullptr) {
      g_variant_unref(id);
    }
    slowestBusUs = std::max(slowestBusUs, g_get_monotonic_time() - start);
    ++calls;
    g_usleep(20000);
  }
  if (bus != nullptr) {
    g_object_unref(bus);
  }
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  IPCStudentAPI* api = nullptr;
  if (IPCAPI::InitializeQELLibrary(1, &api) != 0 || api == nullptr) {
    std::printf("init failed\n");
    return 1;
  }
  int status = 0;
  std::vector<GDBusConnection*> kept;
  for (int i = 1; i < argc; ++i) {
    const std::string command = argv[i];
    int ret = -100;
    int result = -100;
    if (command == "verify" && i + 2 < argc) {
      ret = api->VerifyUserPassword(argv[i + 1], argv[i + 2], result);
      i += 2;
    } else if (command == "save" && i + 2 < argc) {
      ret = Save(api, argv[i + 1], ReadAll(argv[i + 2]), result);
      i += 2;
    } else if (command == "post" && i + 2 < argc) {
      ret = api->PostMessage(std::stoi(argv[i + 1]), argv[i + 2]);
      result = ret;
      i += 2;
    } else if (command == "posts" && i + 3 < argc) {
      ret = 0;
      result = 0;
      for (int n = std::stoi(argv[i + 1]); n > 0; --n) {
        int r = api->PostMessage(std::stoi(argv[i + 2]), argv[i + 3]);
        if (r != 0) {
          ++ret;
          result = r;
        }
      }
      i += 3;
    } else if (command == "register" && i + 1 < argc) {
      ret = RegisterMany(std::stoi(argv[i + 1]), kept, result);
      i += 1;
    } else if (command == "hold" && i + 1 < argc) {
      // Bounded, so a test that fails before it writes FILE leaves no client behind.
      const gint64 end = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
      while (access(argv[i + 1], F_OK) != 0 && g_get_monotonic_time() < end) {
        g_usleep(20000);
      }
      ret = result = access(argv[i + 1], F_OK) == 0 ? 0 : -1;
      i += 1;
    } else if (command == "calls" && i + 3 < argc) {
      ret = CallMany(std::stoi(argv[i + 1]), argv[i + 2], ReadAll(argv[i + 3]), result);
      i += 3;
    } else if (command == "numbered" && i + 3 < argc) {
      ret = 0;
      result = 0;
      for (int n = 1; n <= std::stoi(argv[i + 1]); ++n) {
        ret += api->PostMessage(std::stoi(argv[i + 2]), argv[i + 3] + (" " + std::to_string(n))) != 0;
      }
      i += 3;
    } else if (command == "connects" && i + 2 < argc) {
      ret = 0;
      result = 0;
      for (int n = std::stoi(argv[i + 1]); n > 0; --n) {
        ret += api->ConnectTeacher(argv[i + 2]) != 0;
      }
      i += 2;
    } else if (command == "unread-flood" && i + 2 < argc) {
      ret = UnreadFlood(std::stoi(argv[i + 1]), std::stoi(argv[i + 2]));
      result = 0;
      i += 2;
    } else if (command == "lock-status" && i + 1 < argc) {
      gint64 slowestUs = 0;
      gint64 slowestBusUs = 0;
      ret = LockStatusLoop(api, std::stoi(argv[i + 1]), result, slowestUs, slowestBusUs);
      std::printf("slowest %lld bus %lld\n", static_cast<long long>(slowestUs / 1000),
                  static_cast<long long>(slowestBusUs / 1000));
      i += 1;
    } else if (command == "newhandle") {
      IPCAPI::UninitializeQELLibrary(api);
      api = nullptr;
      ret = IPCAPI::InitializeQELLibrary(1, &api);
      result = ret;
    } else {
      std::printf("bad command %s\n", command.c_str());
      status = 2;
      break;
    }
    std::printf("%s %d %d\n", command.c_str(), ret, result);
    std::fflush(stdout);
  }
  for (GDBusConnection* bus : kept) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  IPCAPI::UninitializeQELLibrary(api);
  return status;
}
