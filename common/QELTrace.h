// Method tracing: QEL_TRACE() at the top of a method writes "Class::Method >>Start" on entry and
// "Class::Method <<End" on every exit, at level 0 with an empty tag.
#pragma once

#include <string>

namespace QELFrame {

// "Class::Method" from a __PRETTY_FUNCTION__ text (namespaces, return type and arguments dropped).
std::string TraceNameOf(const char* prettyFunction);

class ScopedTrace {
 public:
  explicit ScopedTrace(const std::string& name);
  ~ScopedTrace();
  ScopedTrace(const ScopedTrace&) = delete;
  ScopedTrace& operator=(const ScopedTrace&) = delete;

 private:
  const std::string& m_name;
};

}  // namespace QELFrame

#define QEL_TRACE()                                                                  \
  static const std::string qel_trace_name_ = ::QELFrame::TraceNameOf(__PRETTY_FUNCTION__); \
  ::QELFrame::ScopedTrace qel_trace_scope_(qel_trace_name_)
