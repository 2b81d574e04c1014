// The wire protocol between libqel.so and the student daemon: bus name, object paths, interfaces,
// result codes and the bounds both sides enforce. Shared by the library, the daemon, its control
// tool and their tests; of the programs, only Wardkeep reads it, for the result codes it acts on.
//
// Programs call methods of STUDENT_INTERFACE on STUDENT_OBJECT_PATH at STUDENT_BUS_NAME. A handle
// that registers a callback object gives the daemon an object path below CLIENT_PATH_PREFIX; the
// daemon then sends it the CALLBACK_INTERFACE signals, addressed to the handle's connection
// (unicast) with that path, so no other process receives them.
#pragma once

#include <gio/gio.h>

namespace QELStudentProtocol {

constexpr const char* STUDENT_BUS_NAME = "net.qelvane.QEL.Student";
constexpr const char* STUDENT_OBJECT_PATH = "/net/qelvane/QEL/Student";
constexpr const char* STUDENT_INTERFACE = "net.qelvane.QEL.Student";
// Notifications on demand and the teacher list: root (or the daemon's own user) only.
constexpr const char* CONTROL_INTERFACE = "net.qelvane.QEL.StudentControl";
constexpr const char* CALLBACK_INTERFACE = "net.qelvane.QEL.StudentCallback";
constexpr const char* CLIENT_PATH_PREFIX = "/net/qelvane/QEL/Client/";

// The daemon runs as root on the system bus, where every user's programs reach it.
constexpr GBusType STUDENT_BUS_TYPE = G_BUS_TYPE_SYSTEM;

// Results of the daemon's operations (the int& result of the library calls).
enum Result {
  RESULT_OK = 0,
  // Set by the library, never by the daemon: no bus, no daemon, timeout or a malformed answer.
  RESULT_TRANSPORT_FAILURE = -1,
  // Malformed, oversized or invalid content; nothing was stored.
  RESULT_INVALID = 1,
  // The content was valid but could not be written; the previous file is unchanged.
  RESULT_STORE_FAILED = 2,
  // A guarded setting from a caller that is neither root nor an authenticated administrator.
  RESULT_NOT_AUTHORISED = 3,
  // The student information is complete; only an administrator may change it now.
  RESULT_STUDENT_INFO_LOCKED = 4,
  // Wrong password, unknown user, or a user who is not a member of the group "admin".
  RESULT_PASSWORD_REFUSED = 5,
  // Too many failed password checks from this user; refused until the lockout has passed.
  RESULT_TOO_MANY_ATTEMPTS = 6,
  // The caller is over a quota: callback registrations, or messages or saves in a short time.
  RESULT_LIMIT_REACHED = 7,
};

// OnMessage codes from this one on are sent by the daemon alone (PostMessage refuses them):
// TEACHER_MESSAGE_CODE carries a message from the linked teacher, shown as a balloon.
constexpr int TEACHER_MESSAGE_CODE = 1000;

// Bounds, checked on both sides (the library refuses before sending).
constexpr gsize MAX_XML_BYTES = 1024 * 1024;
constexpr gsize MAX_MESSAGE_BYTES = 4096;
constexpr gsize MAX_NAME_BYTES = 256;      // teacher and user names
constexpr gsize MAX_CLIENT_PATH_BYTES = 256;  // a callback object's path, prefix included
constexpr gsize MAX_PASSWORD_BYTES = 512;
constexpr guint MAX_TEACHERS = 1000;
constexpr guint MAX_REGISTRATIONS_PER_CALLER = 32;
constexpr guint MAX_REGISTERED_CALLERS = 1024;  // of all users but root together
constexpr guint MAX_REGISTERED_CALLERS_PER_USER = 32;
// Messages and teacher connections fan out to every program: each user but root may start
// MESSAGE_BURST of them at once and MESSAGES_PER_SECOND after that.
constexpr guint MESSAGE_BURST = 50;
constexpr guint MESSAGES_PER_SECOND = 20;
// The students' own settings (favorites and look), which the daemon stores for any user: each
// text within its bound, and each user but root STUDENT_SAVE_BURST saves at once, then
// STUDENT_SAVES_PER_SECOND.
constexpr gsize MAX_FAVORITE_BYTES = 256 * 1024;
constexpr gsize MAX_THEME_BYTES = 16 * 1024;
constexpr guint STUDENT_SAVE_BURST = 5;
constexpr guint STUDENT_SAVES_PER_SECOND = 1;

// Call timeouts of the library, in milliseconds. The password check waits for PAM and for the
// daemon's delay after a failure.
constexpr int CALL_TIMEOUT_MS = 5000;
constexpr int PASSWORD_TIMEOUT_MS = 20000;

}  // namespace QELStudentProtocol
