/*
 * Creates the school authority and teacher certificates with GnuTLS and reads a certificate's
 * common name back. Both creators generate a fresh P-256 key, build and sign the certificate in
 * memory, then write the key file before the certificate file, removing the key again if the
 * certificate cannot be written. Every file is opened with O_EXCL and O_NOFOLLOW, so an existing
 * file or a link at the path makes the call fail instead of being replaced. Failures come back as
 * false with text in error, built by Check from a GnuTLS code or from errno.
 */
#include "CertAuthority.h"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "TeacherIdentity.h"
#include "TeacherLinkProtocol.h"

namespace Teacher {
namespace {

// Lifetimes in days, leap days ignored: 20 years for the authority, 5 for a teacher; NewCrt turns
// them into seconds.
constexpr time_t kAuthorityDays = 20 * 365;
constexpr time_t kTeacherDays = 5 * 365;

// unique_ptr deleters so each GnuTLS handle is freed on every early return.
struct CrtDeleter {
  void operator()(gnutls_x509_crt_int* crt) const { gnutls_x509_crt_deinit(crt); }
};
struct KeyDeleter {
  void operator()(gnutls_x509_privkey_int* key) const { gnutls_x509_privkey_deinit(key); }
};
using Crt = std::unique_ptr<gnutls_x509_crt_int, CrtDeleter>;
using Key = std::unique_ptr<gnutls_x509_privkey_int, KeyDeleter>;

bool Check(int result, const char* what, std::string& error) {
  if (result >= 0) {
    return true;
  }
  error = std::string(what) + ": " + gnutls_strerror(result);
  return false;
}

// Writes a new file (O_EXCL, not through a link) with mode; removes it again on failure.
bool WriteNewFile(const std::string& path, const gnutls_datum_t& data, mode_t mode,
                  std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  // Open failed before creating anything, so nothing is unlinked and an existing file stays as it
  // was.
  if (fd < 0) {
    error = path + ": " + strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < data.size) {
    const ssize_t n = write(fd, data.data + done, data.size - done);
    // An interrupted write is retried; a zero-byte write or another error leaves the loop with
    // done short of size.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    done += size_t(n);
  }
  // The file counts as written only when every byte went out and fsync succeeded; otherwise the
  // partial file is removed.
  const bool ok = done == data.size && fsync(fd) == 0;
  if (close(fd) != 0 || !ok) {
    error = path + ": cannot write";
    unlink(path.c_str());
    return false;
  }
  return true;
}

bool ExportKey(gnutls_x509_privkey_t key, const std::string& path, std::string& error) {
  gnutls_datum_t pem = {};
  if (!Check(gnutls_x509_privkey_export2(key, GNUTLS_X509_FMT_PEM, &pem), "key", error)) {
    return false;
  }
  const bool ok = WriteNewFile(path, pem, 0600, error);
  // The key's PEM text is wiped with gnutls_memset before it is freed.
  gnutls_memset(pem.data, 0, pem.size);
  gnutls_free(pem.data);
  return ok;
}

bool ExportCrt(gnutls_x509_crt_t crt, const std::string& path, std::string& error) {
  gnutls_datum_t pem = {};
  if (!Check(gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_PEM, &pem), "certificate", error)) {
    return false;
  }
  const bool ok = WriteNewFile(path, pem, 0644, error);
  gnutls_free(pem.data);
  return ok;
}

bool ReadFile(const std::string& path, std::string& content, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + strerror(errno);
    return false;
  }
  char buffer[4096];
  ssize_t n;
  content.clear();
  // The read happens before the size test, so once 64 KiB are collected the next chunk is read and
  // dropped; content holds at most 65535 + 4096 bytes, and reading stops there without error.
  while ((n = read(fd, buffer, sizeof buffer)) > 0 && content.size() < 64 * 1024) {
    content.append(buffer, size_t(n));
  }
  close(fd);
  if (n < 0) {
    error = path + ": " + strerror(errno);
  }
  return n >= 0;
}

bool NewKey(Key& key, std::string& error) {
  gnutls_x509_privkey_t raw = nullptr;
  if (!Check(gnutls_x509_privkey_init(&raw), "key", error)) {
    return false;
  }
  // key owns the handle before generation, so a failed generate still frees it.
  key.reset(raw);
  return Check(gnutls_x509_privkey_generate(raw, GNUTLS_PK_ECDSA,
                                            GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
               "key", error);
}

// A version 3 certificate for key with the common name, a random serial, valid from now on.
bool NewCrt(Crt& crt, gnutls_x509_privkey_t key, const std::string& commonName, time_t days,
            std::string& error) {
  gnutls_x509_crt_t raw = nullptr;
  if (!Check(gnutls_x509_crt_init(&raw), "certificate", error)) {
    return false;
  }
  crt.reset(raw);
  // 16 random bytes with the top bit cleared below give a 127-bit serial.
  unsigned char serial[16];
  if (!Check(gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial), "serial", error)) {
    return false;
  }
  serial[0] &= 0x7f;  // a positive number
  // Activation is a minute before now, so a machine whose clock is up to a minute behind already
  // accepts the certificate; a teacher's expiry is 1825 × 86400 = 157,680,000 seconds later.
  const time_t now = time(nullptr);
  // The chain stops at the first failing step, whose label ends up in error.
  return Check(gnutls_x509_crt_set_version(raw, 3), "version", error) &&
         Check(gnutls_x509_crt_set_serial(raw, serial, sizeof serial), "serial", error) &&
         Check(gnutls_x509_crt_set_activation_time(raw, now - 60), "time", error) &&
         Check(gnutls_x509_crt_set_expiration_time(raw, now + days * 24 * 3600), "time", error) &&
         Check(gnutls_x509_crt_set_key(raw, key), "key", error) &&
         Check(gnutls_x509_crt_set_dn_by_oid(raw, GNUTLS_OID_X520_COMMON_NAME, 0,
                                             commonName.data(), unsigned(commonName.size())),
               "name", error);
}

bool SetKeyId(gnutls_x509_crt_t crt, std::string& error) {
  // A SHA-1 key id is 20 bytes; size comes back as the length actually written.
  unsigned char id[64];
  size_t size = sizeof id;
  return Check(gnutls_x509_crt_get_key_id(crt, GNUTLS_KEYID_USE_SHA1, id, &size), "key id",
               error) &&
         Check(gnutls_x509_crt_set_subject_key_id(crt, id, size), "key id", error);
}

// text is reused for the key after the certificate is imported, and it is wiped after the key
// import whether that succeeded or not.
bool LoadAuthority(const std::string& dir, Crt& crt, Key& key, std::string& error) {
  std::string text;
  if (!ReadFile(dir + "/ca.pem", text, error)) {
    return false;
  }
  // data points into text, which must stay unchanged until the import is done.
  gnutls_datum_t data = {reinterpret_cast<unsigned char*>(text.data()), unsigned(text.size())};
  gnutls_x509_crt_t rawCrt = nullptr;
  if (!Check(gnutls_x509_crt_init(&rawCrt), "authority", error)) {
    return false;
  }
  crt.reset(rawCrt);
  if (!Check(gnutls_x509_crt_import(rawCrt, &data, GNUTLS_X509_FMT_PEM), "ca.pem", error)) {
    return false;
  }
  if (!ReadFile(dir + "/ca.key", text, error)) {
    return false;
  }
  data = {reinterpret_cast<unsigned char*>(text.data()), unsigned(text.size())};
  gnutls_x509_privkey_t rawKey = nullptr;
  if (!Check(gnutls_x509_privkey_init(&rawKey), "authority key", error)) {
    return false;
  }
  key.reset(rawKey);
  const bool ok = Check(gnutls_x509_privkey_import(rawKey, &data, GNUTLS_X509_FMT_PEM),
                        "ca.key", error);
  gnutls_memset(text.data(), 0, text.size());
  return ok;
}

// Equal size and strlen rejects embedded NUL bytes; no '/' and no leading '.' keep NAME.pem and
// NAME.key directly inside DIR and rule out names such as '..'.
bool IsTeacherName(const std::string& name) {
  return TeacherLink::IsValidField(name.c_str()) && name.size() == strlen(name.c_str()) &&
         name.find('/') == std::string::npos && name[0] != '.' &&
         name.size() <= 64;  // the longest common name X.509 allows
}

}  // namespace

bool InitAuthority(const std::string& dir, std::string& error) {
  // An existing folder is accepted; an existing authority is refused later, when O_EXCL meets
  // ca.key.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = dir + ": " + strerror(errno);
    return false;
  }
  struct stat info;
  // lstat, so a link standing in for DIR is refused rather than followed.
  if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = dir + ": not a folder";
    return false;
  }
  Key key;
  Crt crt;
  if (!NewKey(key, error) || !NewCrt(crt, key.get(), "Qelvane school authority", kAuthorityDays,
                                     error)) {
    return false;
  }
  // CA true with no path-length limit (-1), used for signing certificates and CRLs, and signed
  // with its own key.
  if (!Check(gnutls_x509_crt_set_basic_constraints(crt.get(), 1, -1), "constraints", error) ||
      !Check(gnutls_x509_crt_set_key_usage(crt.get(), GNUTLS_KEY_KEY_CERT_SIGN |
                                                          GNUTLS_KEY_CRL_SIGN),
             "usage", error) ||
      !SetKeyId(crt.get(), error) ||
      !Check(gnutls_x509_crt_sign2(crt.get(), crt.get(), key.get(), GNUTLS_DIG_SHA256, 0),
             "signature", error)) {
    return false;
  }
  // The key first: an authority without its key is never left behind.
  if (!ExportKey(key.get(), dir + "/ca.key", error)) {
    return false;
  }
  if (!ExportCrt(crt.get(), dir + "/ca.pem", error)) {
    // Removing the key keeps DIR free of a half-made authority, so a retry is not blocked by
    // O_EXCL.
    unlink((dir + "/ca.key").c_str());
    return false;
  }
  return true;
}

bool IssueCertificate(const std::string& dir, const std::string& name, std::string& error) {
  if (!IsTeacherName(name)) {
    error = "not a teacher's name: \"" + name + "\"";
    return false;
  }
  Crt caCrt;
  Key caKey;
  if (!LoadAuthority(dir, caCrt, caKey, error)) {
    return false;
  }
  Key key;
  Crt crt;
  if (!NewKey(key, error) || !NewCrt(crt, key.get(), name, kTeacherDays, error)) {
    return false;
  }
  const std::string host = TeacherLink::CertificateHostName(name);
  // CA false, digital signature only, the TLS server purpose, and the DNS name derived from the
  // teacher's name, signed by the authority loaded above.
  if (!Check(gnutls_x509_crt_set_basic_constraints(crt.get(), 0, -1), "constraints", error) ||
      !Check(gnutls_x509_crt_set_key_usage(crt.get(), GNUTLS_KEY_DIGITAL_SIGNATURE), "usage",
             error) ||
      !Check(gnutls_x509_crt_set_key_purpose_oid(crt.get(), GNUTLS_KP_TLS_WWW_SERVER, 0),
             "purpose", error) ||
      !Check(gnutls_x509_crt_set_subject_alt_name(crt.get(), GNUTLS_SAN_DNSNAME, host.data(),
                                                  unsigned(host.size()), GNUTLS_FSAN_SET),
             "DNS name", error) ||
      !SetKeyId(crt.get(), error) ||
      !Check(gnutls_x509_crt_sign2(crt.get(), caCrt.get(), caKey.get(), GNUTLS_DIG_SHA256, 0),
             "signature", error)) {
    return false;
  }
  // IsTeacherName has already kept name free of '/' and a leading '.', so base stays inside dir.
  const std::string base = dir + "/" + name;
  if (!ExportKey(key.get(), base + ".key", error)) {
    return false;
  }
  if (!ExportCrt(crt.get(), base + ".pem", error)) {
    unlink((base + ".key").c_str());
    return false;
  }
  return true;
}

bool CertificateName(const std::string& pemFile, std::string& name, std::string& error) {
  std::string text;
  if (!ReadFile(pemFile, text, error)) {
    return false;
  }
  gnutls_datum_t data = {reinterpret_cast<unsigned char*>(text.data()), unsigned(text.size())};
  gnutls_x509_crt_t raw = nullptr;
  if (!Check(gnutls_x509_crt_init(&raw), "certificate", error)) {
    return false;
  }
  Crt crt(raw);
  if (!Check(gnutls_x509_crt_import(raw, &data, GNUTLS_X509_FMT_PEM), pemFile.c_str(), error)) {
    return false;
  }
  char buffer[256];
  size_t size = sizeof buffer;
  // At most 256 bytes fit; a longer common name makes GnuTLS fail, and the call returns false.
  if (!Check(gnutls_x509_crt_get_dn_by_oid(raw, GNUTLS_OID_X520_COMMON_NAME, 0, 0, buffer, &size),
             "common name", error)) {
    return false;
  }
  name.assign(buffer, size);
  return true;
}

}  // namespace Teacher
