// The name under which a teacher's certificate is checked. Teachers' names are people's names
// ("Frau Müller"), which TLS cannot carry as a server name (GnuTLS refuses such a name in the
// handshake), so the certificate carries, besides the name as its common name, a DNS name made
// from the exact name, and the student's side asks TLS to check that one.
#pragma once

#include <gio/gio.h>

#include <string>

namespace TeacherLink {

// "t" + the first 32 hex digits of the SHA-256 of the name, in the reserved domain ".invalid"
// (it is never looked up).
std::string CertificateHostName(const std::string& teacherName);
// The identity to give a GTlsClientConnection for the teacher (a new reference).
GSocketConnectable* TeacherIdentity(const std::string& teacherName, guint16 port);

}  // namespace TeacherLink
