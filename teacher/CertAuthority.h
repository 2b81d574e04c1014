// The school's certificate authority and the teachers' certificates, made with GnuTLS.
//
//   DIR/ca.pem, DIR/ca.key      the authority (the key readable by its owner only)
//   DIR/NAME.pem, DIR/NAME.key  a teacher's certificate, whose common name is the teacher's name
//                               and whose DNS name is made from it (what a student machine
//                               checks: TeacherIdentity.h), and its key
//
// Keys are ECDSA P-256; files are created new (never over an existing file or a planted link).
#pragma once

#include <string>

namespace Teacher {

// Creates DIR (mode 0700) when missing. false with error when DIR already holds an authority.
bool InitAuthority(const std::string& dir, std::string& error);
// false with error for a name that cannot be a teacher's (empty, too long, control characters,
// '/', a leading '.') or when NAME's files exist already.
bool IssueCertificate(const std::string& dir, const std::string& name, std::string& error);

}  // namespace Teacher

namespace Teacher {

// The common name of the first certificate in a PEM file; false with error.
bool CertificateName(const std::string& pemFile, std::string& name, std::string& error);

}  // namespace Teacher
