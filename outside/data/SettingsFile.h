// Disk side of the settings files: bounded reading, and atomic replacement (temporary file in the
// same folder, fsync, rename, fsync of the folder), so a crash leaves the old file or the new one.
#pragma once

#include <cstddef>
#include <string>

namespace LibQELData {
namespace SettingsFile {

// Reads a regular file of at most maxBytes. Returns LIBQELDATA_SUCCESS, LIBQELDATA_FAILURE (missing,
// unreadable, not a regular file) or LIBQELDATA_INVALID_ARGS (too large); error says why.
int Read(const std::string& path, std::size_t maxBytes, std::string& content, std::string& error);

// Replaces path with content, mode 0644. A symlink at path is replaced, never followed, unless
// only root could have placed it (owned by root, in a folder of root's that nobody else may
// write): the content then replaces the link's target, whose own links are not followed.
// On failure nothing is left behind and error says why (only a process killed meanwhile leaves
// its temporary file: see RemoveStaleTemporaries). On success error is empty, or holds a warning
// when the folder could not be synced.
int WriteAtomically(const std::string& path, const std::string& content, std::string& error);

// Removes what a killed WriteAtomically of folder/baseName left behind: its temporary files
// (regular files only, never through a symlink) that are at least minAgeSeconds old. Returns how
// many were removed.
int RemoveStaleTemporaries(const std::string& folder, const std::string& baseName,
                           long minAgeSeconds);

}  // namespace SettingsFile
}  // namespace LibQELData
