// A teacher service for tests: a school authority and a teacher's certificate made in a
// temporary folder, the real qel-teacherd on a free loopback port with a runtime folder of its
// own, and the real console (qel-teacher) run against it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_student.h"
#include "qel_test_util.h"

namespace TeacherTest {

struct ConsoleResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Where a test's teacher service runs: by default on loopback, with no Avahi to announce to.
struct TeacherMachine {
  std::string listen = "127.0.0.1:0";
  std::string systemBus;              // the machine's system bus (its Avahi); empty: none
  std::vector<std::string> prefix;    // runs the service there (a lab network's machine)
};

class TeacherFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts qel-teacherd for the teacher name with its certificate from the authority in m_strCa;
  // false when it did not come up.
  bool StartTeacher(const std::string& name = "Ms Rowan", const TeacherMachine& machine = {});
  ConsoleResult Console(const std::vector<std::string>& args);
  std::unique_ptr<TestStudent> NewStudent() {
    return std::make_unique<TestStudent>(m_strCa + "/ca.pem", m_strTeacher, m_uPort);
  }
  // The service's standard error so far (its log).
  std::string TeacherLog() const { return QelTest::ReadFile(m_strDir + "/teacherd.err"); }

  std::string m_strDir;
  std::string m_strCa;       // the authority's folder
  std::string m_strRuntime;  // XDG_RUNTIME_DIR of the service and the console
  std::string m_strTeacher;
  guint16 m_uPort = 0;
  std::unique_ptr<QelTest::ChildProcess> m_pTeacher;
};

}  // namespace TeacherTest
