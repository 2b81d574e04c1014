/*
 * Runs a teacher service for code outside gtest: Start makes a temporary folder with an authority,
 * a certificate and a runtime folder, spawns teacherd with its standard output piped, and reads
 * the first line to learn the port. That read blocks until the service prints a line or closes its
 * output. The destructor sends SIGTERM, waits for the process, releases the stream and removes the
 * whole folder.
 */
#include "teacher_process.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "CertAuthority.h"
#include "ConsoleProtocol.h"

namespace TeacherTest {

TeacherProcess::~TeacherProcess() {
  if (m_pProcess != nullptr) {
    g_subprocess_send_signal(m_pProcess, SIGTERM);
    // Waited for so the folder is removed only after the service has ended.
    g_subprocess_wait(m_pProcess, nullptr, nullptr);
    g_object_unref(m_pProcess);
  }
  if (m_pOut != nullptr) {
    g_object_unref(m_pOut);
  }
  if (!m_strBase.empty()) {
    gchar* argv[] = {(gchar*)"rm", (gchar*)"-rf", (gchar*)m_strBase.c_str(), nullptr};
    g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr);
  }
}

std::string TeacherProcess::ConsoleSocket() const {
  // The console socket path is derived from the runtime folder.
  return Teacher::ConsoleSocket(m_strRuntime + "/qel-teacher");
}

bool TeacherProcess::Start(const std::string& teacherd, const std::string& name,
                           std::string& error) {
  // GLib replaces XXXXXX with unique characters.
  gchar* dir = g_dir_make_tmp("teacher-XXXXXX", nullptr);
  if (dir == nullptr) {
    error = "no temporary folder";
    return false;
  }
  m_strBase = dir;
  g_free(dir);
  const std::string ca = m_strBase + "/ca";
  m_strCaFile = ca + "/ca.pem";
  m_strRuntime = m_strBase + "/run";
  mkdir(m_strRuntime.c_str(), 0700);
  if (!Teacher::InitAuthority(ca, error) || !Teacher::IssueCertificate(ca, name, error)) {
    return false;
  }
  // Only standard output is piped; standard error is inherited.
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", m_strRuntime.c_str(), TRUE);
  const std::string cert = ca + "/" + name + ".pem", key = ca + "/" + name + ".key";
  GError* gerror = nullptr;
  m_pProcess = g_subprocess_launcher_spawn(launcher, &gerror, teacherd.c_str(), "--name",
                                           name.c_str(), "--cert", cert.c_str(), "--key",
                                           key.c_str(), "--listen", "127.0.0.1:0", nullptr);
  g_object_unref(launcher);
  if (m_pProcess == nullptr) {
    error = gerror->message;
    g_error_free(gerror);
    return false;
  }
  // On Unix the identifier is the process ID as a decimal string.
  m_Pid = pid_t(atoi(g_subprocess_get_identifier(m_pProcess)));
  m_pOut = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_pProcess));
  // A blocking read; null if teacherd exits without printing a line.
  gchar* line = g_data_input_stream_read_line(m_pOut, nullptr, nullptr, nullptr);
  unsigned port = 0;
  const bool up = line != nullptr && sscanf(line, "listening on port %u", &port) == 1;
  g_free(line);
  if (!up) {
    error = "qel-teacherd did not start";
    return false;
  }
  m_uPort = guint16(port);
  return true;
}

}  // namespace TeacherTest
