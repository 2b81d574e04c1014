/*
 * Builds the DNS name a teacher's certificate must carry: a fixed prefix, the first 32 hex digits
 * of the name's SHA-256 digest, and a fixed domain, paired with a port.
 */
#include "TeacherIdentity.h"

namespace TeacherLink {

std::string CertificateHostName(const std::string& teacherName) {
  gchar* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(teacherName.data()), teacherName.size());
  const std::string host = "t" + std::string(digest, 32) + ".teacher.qelvane.invalid";
  g_free(digest);
  return host;
}

GSocketConnectable* TeacherIdentity(const std::string& teacherName, guint16 port) {
  return g_network_address_new(CertificateHostName(teacherName).c_str(), port);
}

}  // namespace TeacherLink
