#include "QELTrace.h"

#include "QELLog.h"

namespace LibQELData {

std::string TraceNameOf(const char* prettyFunction) {
  std::string text(prettyFunction);
  // Drop the argument list, then the return type: what is left is "ns::Class::Method".
  std::string::size_type paren = text.find('(');
  if (paren != std::string::npos) {
    text.erase(paren);
  }
  std::string::size_type space = text.rfind(' ');
  if (space != std::string::npos) {
    text.erase(0, space + 1);
  }
  // Keep only the last two components, the class and the method.
  std::string::size_type last = text.rfind("::");
  if (last == std::string::npos || last == 0) {
    return text;
  }
  std::string::size_type before = text.rfind("::", last - 1);
  return before == std::string::npos ? text : text.substr(before + 2);
}

ScopedTrace::ScopedTrace(const std::string& name) : m_name(name) {
  CQELLog::WriteLine(m_name + " >>Start", QEL_LOG_TRACE, "", false);
}

ScopedTrace::~ScopedTrace() {
  CQELLog::WriteLine(m_name + " <<End", QEL_LOG_TRACE, "", false);
}

}  // namespace LibQELData
