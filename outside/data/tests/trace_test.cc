/*
 * Checks how the trace macro names a method and what it logs. TraceNameOf turns a full signature
 * string into "Class::Method", dropping the return type, qualifiers, arguments and all outer
 * scopes. QEL_TRACE writes a ">>Start" line on entry and a "<<End" line when the method's scope
 * ends.
 */
#include <gtest/gtest.h>

#include "QELLog.h"
#include "QELTrace.h"
#include "log_watch.h"

namespace Wardkit {
// Probe sits in a namespace so the trace name must drop it and show only Probe::Method.
class Probe {
 public:
  void Method() { QEL_TRACE(); }
  Probe() { QEL_TRACE(); }
};
}  // namespace Wardkit

namespace {

// The cases cover virtual, static and const qualifiers, argument lists and nested scopes. Only the
// last scope stays, so "A::B::C::Get" becomes "C::Get".
TEST(Trace, NameIsClassAndMethod) {
  struct Case {
    const char* pretty;
    const char* name;
  } cases[] = {
      {"int LumadeckWindow::InitGtkWidget()", "LumadeckWindow::InitGtkWidget"},
      {"LumadeckWindow::LumadeckWindow()", "LumadeckWindow::LumadeckWindow"},
      {"virtual void LumadeckWindow::OnMessage(int, std::string)", "LumadeckWindow::OnMessage"},
      {"int Wardkit::WardkeepWindow::Init()", "WardkeepWindow::Init"},
      {"static void TutorseekWindow::OKButtonClickedStatic(GtkWidget*, gpointer)",
       "TutorseekWindow::OKButtonClickedStatic"},
      {"const std::string& A::B::C::Get() const", "C::Get"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pretty);
    EXPECT_EQ(LibQELData::TraceNameOf(c.pretty), c.name);
  }
}

// The constructor's pair must close before Method starts, which shows that End is written when
// each traced scope is left.
TEST(Trace, WritesStartAndEndAroundTheMethod) {
  QelTest::LogWatch log;
  Wardkit::Probe probe;
  probe.Method();
  const std::string written = log.Written();
  const size_t ctorStart = written.find("Probe::Probe >>Start");
  const size_t ctorEnd = written.find("Probe::Probe <<End");
  const size_t start = written.find("Probe::Method >>Start");
  const size_t end = written.find("Probe::Method <<End");
  // These two assertions print the whole log on failure, and they stop the order checks from
  // comparing npos values.
  ASSERT_NE(ctorStart, std::string::npos) << written;
  ASSERT_NE(end, std::string::npos) << written;
  EXPECT_LT(ctorStart, ctorEnd);
  EXPECT_LT(ctorEnd, start);
  EXPECT_LT(start, end);
}

}  // namespace
