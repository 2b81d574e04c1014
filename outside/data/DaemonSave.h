// The settings every student may change (favorites, look) are root's files, stored for the
// students by the student daemon: a save by a user who cannot replace the file is sent there.
#pragma once

#include <string>

namespace LibQELData {
namespace DaemonSave {

// The daemon's operation that stores the file at path, or null when the daemon stores no such
// file for students.
const char* MethodFor(const std::string& path);

// Whether this process may replace the file at path itself (its folder is writable for it).
bool CanReplace(const std::string& path);

// Sends text to the daemon's method. LIBQELDATA_SUCCESS once stored; LIBQELDATA_INVALID_ARGS
// when the daemon found it invalid or too large; LIBQELDATA_FAILURE otherwise (no bus, no
// daemon, refused, not written). error says why.
int Send(const char* method, const std::string& text, std::string& error);

}  // namespace DaemonSave
}  // namespace LibQELData
