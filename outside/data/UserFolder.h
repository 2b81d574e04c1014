// Folders that belong to the effective user alone, for the single-instance locks and the log.
// Many students share a lab machine: anything in a folder every user may write (/tmp) may have
// been planted by another user, so a folder is used only when it is a real directory, owned by
// the effective user and writable by nobody else. A folder that fails this is reported and the
// next place is tried.
#pragma once

#include <string>
#include <vector>

namespace LibQELData {
namespace UserFolder {

// A path met that another user may have planted, and why it was not used.
struct Refusal {
  std::string path;
  std::string why;
};

// The user's runtime folder (made by the login manager, removed at logout) + "QEL/":
// QEL_ROOT/run/user/UID/QEL/. "" when there is no runtime folder.
std::string Runtime(std::vector<Refusal>& refusals);

// shared + "QEL-UID/", where shared is a folder every user may write, like /tmp/.
std::string InShared(const std::string& shared, std::vector<Refusal>& refusals);

// parent + name + "/", made when missing, when it is a folder of the user's own.
std::string Own(const std::string& parent, const std::string& name,
                std::vector<Refusal>& refusals);

// The user's state folder from the user database: HOME/.local/state/QEL/. "" when the user has
// no home of their own.
std::string State(std::vector<Refusal>& refusals);

// The host name as a plain file name part.
std::string HostName();

}  // namespace UserFolder
}  // namespace LibQELData
