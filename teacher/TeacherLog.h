// The teacher service's log: it runs in the foreground (or under the user's service manager), so
// its lines go to standard error, each with the time and a level (2 for failures, as in the
// student suite's log). Text from the network is escaped before it is written.
#pragma once

#include <string>

namespace Teacher {

void LogInfo(const std::string& text);
void LogFailure(const std::string& text);
// text with control characters escaped and cut to a reasonable length.
std::string Printable(const std::string& text);

}  // namespace Teacher
