// The school's authority and teachers' certificates, made with the console's commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CertAuthority.h"
#include "teacher_fixture.h"

namespace TeacherTest {
namespace {

// Returns the permission bits including the setuid, setgid and sticky bits. lstat reports a link's
// own mode rather than its target's. The mode_t(-1) on failure never equals any mode a test
// expects.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

class CertAuthorityTest : public TeacherFixture {};

TEST_F(CertAuthorityTest, InitAndIssueFromTheCommandLine) {
  const std::string dir = m_strDir + "/school";
  // `ca init` must make the folder owner-only (0700) and the private key owner read-write (0600).
  ConsoleResult made = Console({"ca", "init", dir});
  ASSERT_EQ(0, made.status) << made.err;
  EXPECT_EQ(0700u, ModeOf(dir));
  EXPECT_EQ(0600u, ModeOf(dir + "/ca.key"));
  EXPECT_TRUE(QelTest::FileExists(dir + "/ca.pem"));

  // A non-ASCII name must survive issuing and read back from the certificate unchanged.
  ConsoleResult issued = Console({"ca", "issue", dir, "Frau Müller"});
  ASSERT_EQ(0, issued.status) << issued.err;
  EXPECT_EQ(0600u, ModeOf(dir + "/Frau Müller.key"));
  std::string name, error;
  ASSERT_TRUE(Teacher::CertificateName(dir + "/Frau Müller.pem", name, error)) << error;
  EXPECT_EQ("Frau Müller", name);

  // The teacher's certificate is signed by this authority and no other.
  GTlsDatabase* ours = g_tls_file_database_new((dir + "/ca.pem").c_str(), nullptr);
  GTlsDatabase* theirs = g_tls_file_database_new((m_strCa + "/ca.pem").c_str(), nullptr);
  GTlsCertificate* cert = g_tls_certificate_new_from_file((dir + "/Frau Müller.pem").c_str(),
                                                          nullptr);
  ASSERT_TRUE(ours && theirs && cert);
  // verify_chain returns certificate flags, and 0 means no problem was found. No identity is
  // passed, so only the signature chain is judged, not a host name.
  EXPECT_EQ(0, g_tls_database_verify_chain(ours, cert, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
                                           nullptr, nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr,
                                           nullptr));
  // The fixture's own authority in m_strCa must reject this certificate.
  EXPECT_NE(0, g_tls_database_verify_chain(theirs, cert,
                                           G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, nullptr,
                                           nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr));
  g_object_unref(cert);
  g_object_unref(theirs);
  g_object_unref(ours);
}

TEST_F(CertAuthorityTest, RefusesToOverwriteOrMisname) {
  // An authority in place is never replaced.
  const std::string before = QelTest::ReadFile(m_strCa + "/ca.key");
  // `ca init` over an existing authority fails, and the key file keeps the same bytes.
  EXPECT_NE(0, Console({"ca", "init", m_strCa}).status);
  EXPECT_EQ(before, QelTest::ReadFile(m_strCa + "/ca.key"));
  // The fixture already issued this name in m_strCa, so a second issue must fail.
  EXPECT_NE(0, Console({"ca", "issue", m_strCa, "Ms Rowan"}).status) << "exists already";

  // These are rejected: an empty name, a path separator, a parent path, a leading dot, a control
  // character, and a 65-character name.
  const std::vector<std::string> badNames = {"", "a/b", "../x", ".hidden", "tab\there",
                                             std::string(65, 'x')};
  for (const std::string& name : badNames) {
    SCOPED_TRACE(name);
    EXPECT_NE(0, Console({"ca", "issue", m_strCa, name}).status);
  }
  // Issuing into a folder that does not exist fails.
  EXPECT_NE(0, Console({"ca", "issue", m_strDir + "/nowhere", "Mr Adeyemi"}).status);

  // A key planted as a link is not written through.
  const std::string target = m_strDir + "/target";
  // The link points at a file that does not exist. A failed issue that also leaves the target
  // absent shows the key was not written through the link.
  ASSERT_EQ(0, symlink(target.c_str(), (m_strCa + "/Mr Adeyemi.key").c_str()));
  EXPECT_NE(0, Console({"ca", "issue", m_strCa, "Mr Adeyemi"}).status);
  EXPECT_FALSE(QelTest::FileExists(target));
}

}  // namespace
}  // namespace TeacherTest
