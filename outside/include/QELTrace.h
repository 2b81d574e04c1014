// Method tracing: QEL_TRACE() at the top of a method writes "Class::Method >>Start" on entry and
// "Class::Method <<End" on every exit, at level 0 with an empty tag.
#pragma once

#include <string>

namespace LibQELData {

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

}  // namespace LibQELData

#define QEL_TRACE()                                                                        \
  static const std::string qel_trace_name_ = ::LibQELData::TraceNameOf(__PRETTY_FUNCTION__); \
  ::LibQELData::ScopedTrace qel_trace_scope_(qel_trace_name_)
