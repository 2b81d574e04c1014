// A bus client that never reads: it authenticates, says Hello and sends calls, but never reads
// what the bus sends it, as a hostile program would. Whatever is addressed to it, answers
// included, stays queued in the bus.
#pragma once

#include <gio/gio.h>

#include <string>

namespace StudentDaemonTest {

class RawBusClient {
 public:
  RawBusClient() = default;
  ~RawBusClient();
  RawBusClient(const RawBusClient&) = delete;
  RawBusClient& operator=(const RawBusClient&) = delete;

  // address: "unix:path=...". False when the bus cannot be reached or refuses us.
  bool Connect(const std::string& address);
  // Sends a call (params consumed) to the daemon's student interface without waiting.
  bool Send(const char* method, GVariant* params);
  // Sends a call without arguments that expects an answer, which is never read.
  bool Call(const char* iface, const char* method);
  void Close();

 private:
  bool Write(const char* iface, const char* method, GVariant* params, bool expectReply);
  bool WriteAll(const void* data, size_t size);
  int m_fd = -1;
  guint32 m_serial = 0;
};

}  // namespace StudentDaemonTest
