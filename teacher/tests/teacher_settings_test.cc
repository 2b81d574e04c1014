// qel-teacherd --config: the teacher's settings file, as the class window starts the service with
// it. Each broken file ends the service with a reason that names the file and the fault.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "teacher_fixture.h"

namespace TeacherTest {
namespace {

class TeacherSettingsTest : public TeacherFixture {
 protected:
  // The settings file lives in the fixture's scratch folder, and the cases below rewrite or remove
  // it.
  std::string Conf() const { return m_strDir + "/teacher.conf"; }

  // Runs qel-teacherd with args until it prints its port or ends; the port line or "" when it
  // ended, and its log in m_strErr.
  std::string Run(const std::vector<std::string>& args) {
    // The shell execs the service with its output sent to the two files: $0 becomes QEL_TEACHERD
    // and "$@" the args. Because of exec, the child process is the service itself, so Kill reaches
    // it.
    const std::string out = m_strDir + "/run.out", err = m_strDir + "/run.err";
    // The old output file is removed so that a port line left from an earlier run cannot be read
    // as this run's.
    QelTest::RemovePath(out);
    std::vector<std::string> argv{"/bin/sh", "-c",
                                  "exec \"$0\" \"$@\" >'" + out + "' 2>'" + err + "'",
                                  QEL_TEACHERD};
    argv.insert(argv.end(), args.begin(), args.end());
    QelTest::ChildProcess service(
        argv, {{"XDG_RUNTIME_DIR", m_strRuntime},
               {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + m_strDir + "/no-system-bus"}});
    std::string line;
    QelTest::WaitUntil([&] {
      line = QelTest::ReadFile(out);
      // The test waits until the first full line appears or the process has ended.
      return line.find('\n') != std::string::npos || !service.Running();
    });
    // A service that is still running has started, so it is stopped here; one that ended is
    // expected to have refused its start.
    if (service.Running()) {
      service.Kill(SIGTERM);
      EXPECT_TRUE(service.Wait());
    } else {
      EXPECT_EQ(1, service.ExitCode()) << "a refused start ends with 1";
    }
    m_strErr = QelTest::ReadFile(err);
    // rfind at position 0 acts as a prefix check, so only a line beginning with "listening on port
    // " counts as a start.
    return line.rfind("listening on port ", 0) == 0 ? line : "";
  }

  std::string m_strErr;
};

// The relative certificate and key paths are expected to be resolved against the folder that holds
// the settings file.
const char* const kGood =
    "[Teacher]\nName=Ms Rowan\nCertificate=ca/Ms Rowan.pem\nKey=ca/Ms Rowan.key\n"
    "Listen=127.0.0.1:0\n";

TEST_F(TeacherSettingsTest, StartsFromTheSettingsFileWithPathsBesideIt) {
  QelTest::WriteFile(Conf(), kGood);
  EXPECT_NE("", Run({"--config", Conf()})) << m_strErr;
  EXPECT_NE(std::string::npos, m_strErr.find("teacher \"Ms Rowan\" listening")) << m_strErr;
}

TEST_F(TeacherSettingsTest, CommandLineOptionsWinOverTheFile) {
  // Every value in this file is unusable, so a successful start shows that the command-line values
  // replaced all four.
  QelTest::WriteFile(Conf(),
                     "[Teacher]\nName=Mr Adeyemi\nCertificate=/nowhere.pem\nKey=/nowhere.key\n"
                     "Listen=256.1.1.1:1\n");
  EXPECT_NE("", Run({"--config", Conf(), "--name", "Ms Rowan", "--cert",
                     m_strCa + "/Ms Rowan.pem", "--key", m_strCa + "/Ms Rowan.key", "--listen",
                     "127.0.0.1:0"}))
      << m_strErr;
}

TEST_F(TeacherSettingsTest, BrokenFilesEndTheServiceWithTheirReason) {
  const struct {
    const char* what;
    const char* content;  // nullptr: no file
    const char* reason;
  } cases[] = {
      {"missing", nullptr, "No such file"},
      {"not a key file", "Name=Ms Rowan\n", "settings file"},
      {"no section", "# empty\n", "no [Teacher] section"},
      {"no name", "[Teacher]\nCertificate=a.pem\nKey=a.key\n", "no Name="},
      {"empty certificate", "[Teacher]\nName=Ms Rowan\nCertificate= \nKey=a.key\n",
       "no Certificate="},
      {"no key", "[Teacher]\nName=Ms Rowan\nCertificate=a.pem\n", "no Key="},
      {"certificate of another teacher",
       "[Teacher]\nName=Mr Adeyemi\nCertificate=ca/Ms Rowan.pem\nKey=ca/Ms Rowan.key\n",
       "the certificate names \"Ms Rowan\", not \"Mr Adeyemi\""},
      {"certificate missing", "[Teacher]\nName=Ms Rowan\nCertificate=gone.pem\nKey=gone.key\n",
       "gone.pem"},
      {"bad address",
       "[Teacher]\nName=Ms Rowan\nCertificate=ca/Ms Rowan.pem\nKey=ca/Ms Rowan.key\n"
       "Listen=[::1\n",
       "--listen [::1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is removed before each case, so the "missing" case really finds no file.
    QelTest::RemovePath(Conf());
    if (c.content != nullptr) {
      QelTest::WriteFile(Conf(), c.content);
    }
    // An empty result means that no port line was printed, so the service ended instead of
    // listening.
    EXPECT_EQ("", Run({"--config", Conf()}));
    EXPECT_NE(std::string::npos, m_strErr.find("[2] qel-teacherd: ")) << m_strErr;
    EXPECT_NE(std::string::npos, m_strErr.find(c.reason)) << m_strErr;
    if (c.content == nullptr) {
      // For a missing file, the reason must also name the path that was looked for.
      EXPECT_NE(std::string::npos, m_strErr.find(Conf())) << m_strErr;
    }
  }
}

TEST_F(TeacherSettingsTest, UnreadableFileSaysSo) {
  // A folder where the file belongs cannot be read, not even by root.
  ASSERT_EQ(0, mkdir(Conf().c_str(), 0700));
  EXPECT_EQ("", Run({"--config", Conf()}));
  EXPECT_NE(std::string::npos, m_strErr.find("settings file " + Conf() + ": ")) << m_strErr;
  ASSERT_EQ(0, rmdir(Conf().c_str()));

  if (geteuid() == 0) {
    GTEST_SKIP() << "root reads every file";
  }
  QelTest::WriteFile(Conf(), kGood);
  // With mode 0 the file cannot be read by a non-root user, so the reason must be Permission
  // denied.
  ASSERT_EQ(0, chmod(Conf().c_str(), 0));
  EXPECT_EQ("", Run({"--config", Conf()}));
  EXPECT_NE(std::string::npos, m_strErr.find("settings file " + Conf() + ": Permission denied"))
      << m_strErr;
}

}  // namespace
}  // namespace TeacherTest
