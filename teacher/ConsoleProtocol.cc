/*
 * Locates the console's Unix socket under the user's runtime folder, makes that folder private to
 * this user, and packs student IDs as a D-Bus string array.
 */
#include "ConsoleProtocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Teacher {

std::string ConsoleFolder(std::string& error) {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  // An unset or relative value is refused, so the socket never lands relative to the working
  // folder.
  if (runtime == nullptr || runtime[0] != '/') {
    error = "XDG_RUNTIME_DIR is not set; the console needs the user's runtime folder";
    return "";
  }
  return std::string(runtime) + "/qel-teacher";
}

std::string ConsoleSocket(const std::string& folder) { return folder + "/console"; }

// The folder is ours, a real folder, and no one else may enter it.
bool PrepareConsoleFolder(const std::string& folder, std::string& error) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = folder + ": " + strerror(errno);
    return false;
  }
  struct stat info;
  // lstat refuses a link in place of the folder, and the owner check refuses a folder made by
  // another user.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
    error = folder + ": not a folder of this user";
    return false;
  }
  // A folder of ours with group or other bits set is tightened to 0700 rather than refused.
  if ((info.st_mode & 0077) != 0 && chmod(folder.c_str(), 0700) != 0) {
    error = folder + ": " + strerror(errno);
    return false;
  }
  return true;
}

GVariant* ConsoleIdArray(const std::vector<std::string>& ids) {
  GVariantBuilder builder;
  // The type is fixed here, so an empty ids still gives a valid empty array.
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& id : ids) {
    g_variant_builder_add(&builder, "s", id.c_str());
  }
  return g_variant_builder_end(&builder);
}

}  // namespace Teacher
