/*
 * Implements the hand-off of a settings save to the student daemon. MethodFor maps the two fixed
 * config paths to daemon method names. CanReplace checks whether the effective user may write and
 * search the target's folder. Send checks the text's size, calls the method over a connection
 * opened for this call alone, and turns the daemon's integer answer into a library code and an
 * error text. Save2File asks MethodFor first, then CanReplace, and calls Send only with a non-null
 * method.
 */
#include "DaemonSave.h"

#include <fcntl.h>
#include <unistd.h>

#include <gio/gio.h>

#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "StudentBus.h"

namespace LibQELData {
namespace DaemonSave {

namespace P = QELStudentProtocol;

namespace {

std::string FolderOf(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  std::string result = folder;
  g_free(folder);
  return result;
}

// Maps the daemon's answer to library codes: OK clears error, INVALID becomes INVALID_ARGS, and a
// reached limit or any unknown answer becomes FAILURE; an answer of 7, for example, reads "result
// 7".
int Outcome(int result, const char* method, std::string& error) {
  switch (result) {
    case P::RESULT_OK:
      error.clear();
      return LIBQELDATA_SUCCESS;
    case P::RESULT_INVALID:
      error = std::string("the student daemon found the text of ") + method + " invalid";
      return LIBQELDATA_INVALID_ARGS;
    case P::RESULT_LIMIT_REACHED:
      error = std::string("the student daemon refused ") + method + ": too many saves";
      return LIBQELDATA_FAILURE;
    default:
      error = std::string("the student daemon did not store ") + method + ": result " +
              std::to_string(result);
      return LIBQELDATA_FAILURE;
  }
}

}  // namespace

const char* MethodFor(const std::string& path) {
  if (path == CONFIG_FILE_DIR + FAVORITE) {
    return "SaveFavorite";
  }
  if (path == CONFIG_FILE_DIR + QEL_THEME) {
    return "SaveTheme";
  }
  return nullptr;
}

bool CanReplace(const std::string& path) {
  // AT_EACCESS checks with the effective ids, and write plus search permission on the folder is
  // what creating or renaming an entry in it requires.
  return faccessat(AT_FDCWD, FolderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

int Send(const char* method, const std::string& text, std::string& error) {
  // Any method other than SaveFavorite gets the theme limit.
  const gsize limit = std::string(method) == "SaveFavorite" ? P::MAX_FAVORITE_BYTES
                                                            : P::MAX_THEME_BYTES;
  // The size is checked before connecting, so an oversized text never reaches the bus.
  if (text.size() > limit) {
    error = std::string(method) + ": the text is larger than " + std::to_string(limit) + " bytes";
    return LIBQELDATA_INVALID_ARGS;
  }
  // A connection of the save's own: a program's IPC handle may be busy on its own thread.
  std::string why;
  GDBusConnection* connection = StudentBus::Connect(why);
  if (connection == nullptr) {
    error = "cannot reach the bus: " + why;
    return LIBQELDATA_FAILURE;
  }
  GError* failure = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH, P::STUDENT_INTERFACE, method,
      g_variant_new("(s)", text.c_str()), G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NONE,
      P::CALL_TIMEOUT_MS, nullptr, &failure);
  int result = LIBQELDATA_FAILURE;
  if (reply == nullptr) {
    error = std::string(method) + ": no answer from the student daemon: " +
            (failure ? failure->message : "?");
    g_clear_error(&failure);
  } else {
    gint32 answer = 0;
    g_variant_get(reply, "(i)", &answer);
    g_variant_unref(reply);
    result = Outcome(answer, method, error);
  }
  // The connection is closed and released on both the answered and the failed path.
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return result;
}

}  // namespace DaemonSave
}  // namespace LibQELData
