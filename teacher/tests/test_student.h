// The student's side of the teacher link, as a test drives it: connects over loopback, checks
// the teacher's certificate against an authority file, says Hello and records what the teacher
// asks. Runs in the test's main context (QelTest::WaitUntil turns it).
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace TeacherTest {

class TestStudent {
 public:
  TestStudent(const std::string& caFile, const std::string& teacherName, guint16 port);
  ~TestStudent();
  TestStudent(const TestStudent&) = delete;
  TestStudent& operator=(const TestStudent&) = delete;

  // Sets up the link; "" when it is up, else the error's message.
  std::string Connect();
  // Hello on a link that is up: "" when admitted, else the D-Bus error name.
  std::string Hello(const std::string& id, const std::string& name, const std::string& host);
  // Both.
  std::string Join(const std::string& id, const std::string& name = "Anna",
                   const std::string& host = "lab-01");

  // What the teacher called, in order: "SetLock(true)", "ShowMessage(TEXT)", "EndLink()", ...
  const std::vector<std::string>& calls() const { return m_Calls; }
  bool HasCall(const std::string& call) const;
  // Whether the link has closed (from either side).
  bool closed() const { return m_bClosed; }
  // When set, the teacher's requests are answered with an error.
  void SetRefusing(bool refusing) { m_bRefusing = refusing; }
  GDBusConnection* connection() const { return m_pConnection; }

 private:
  static void MethodCallStatic(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* params,
                               GDBusMethodInvocation* invocation, gpointer data);

  std::string m_strCaFile;
  std::string m_strTeacher;
  guint16 m_uPort;
  GDBusConnection* m_pConnection = nullptr;
  GIOStream* m_pTls = nullptr;
  GDBusNodeInfo* m_pIntrospection = nullptr;
  guint m_uRegistration = 0;
  std::vector<std::string> m_Calls;
  bool m_bClosed = false;
  bool m_bRefusing = false;
  bool m_bLocked = false;
};

}  // namespace TeacherTest
