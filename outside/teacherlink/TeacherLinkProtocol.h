// The teacher link's wire protocol, shared by the student daemon and the teacher service.
//
// A student machine opens TCP to the teacher, the two speak TLS (the student verifies the
// teacher's certificate against the school's authority and checks that it names the teacher),
// and D-Bus peer to peer runs over the TLS stream: the teacher's side authenticates as the D-Bus
// server and admits the anonymous mechanism only (trust comes from TLS). The student then calls
// Hello on the teacher's object; the teacher acts through the student's object.
#pragma once

#include <glib.h>

namespace TeacherLink {

// What the teacher's service exports on each link.
constexpr const char* TEACHER_OBJECT_PATH = "/net/qelvane/QEL/Teacher";
constexpr const char* TEACHER_INTERFACE = "net.qelvane.QEL.Teacher";
// What the student daemon exports on its link.
constexpr const char* STUDENT_OBJECT_PATH = "/net/qelvane/QEL/StudentLink";
constexpr const char* STUDENT_INTERFACE = "net.qelvane.QEL.StudentLink";

// Hello's refusals, and the student's refusal of a teacher's request.
constexpr const char* ERROR_DENIED = "net.qelvane.QEL.Teacher.Error.Denied";
constexpr const char* ERROR_STUDENT_ID_IN_USE = "net.qelvane.QEL.Teacher.Error.StudentIdInUse";
constexpr const char* ERROR_INVALID = "net.qelvane.QEL.Error.Invalid";
constexpr const char* ERROR_REFUSED = "net.qelvane.QEL.Error.Refused";

// DNS-SD service type the teacher's service announces; the instance name is the teacher's name.
constexpr const char* DNSSD_SERVICE_TYPE = "_qelvane-teacher._tcp";
constexpr guint16 DEFAULT_PORT = 7741;

// Bounds. A teacher sends at most a settings file; a student only small calls and replies.
constexpr gsize MAX_XML_BYTES = 1024 * 1024;
constexpr gsize MAX_TEXT_BYTES = 4096;   // a message to the class
constexpr gsize MAX_FIELD_BYTES = 256;   // student ID, name, host, teacher name
constexpr gsize MAX_MESSAGE_TO_STUDENT = MAX_XML_BYTES + 16 * 1024;
constexpr gsize MAX_MESSAGE_TO_TEACHER = 16 * 1024;
// Incoming messages per link: a burst, then a steady rate; a peer beyond it loses the link.
constexpr guint MESSAGE_BURST = 64;
constexpr guint MESSAGES_PER_SECOND = 32;
// From the first byte to a usable link (TCP, TLS and D-Bus authentication), and for a call.
constexpr guint SETUP_TIMEOUT_SECONDS = 10;
constexpr int CALL_TIMEOUT_MS = 5000;

constexpr const char* TEACHER_INTROSPECTION =
    "<node>"
    "  <interface name='net.qelvane.QEL.Teacher'>"
    "    <method name='Hello'>"
    "      <arg direction='in' type='s' name='student_id'/>"
    "      <arg direction='in' type='s' name='student_name'/>"
    "      <arg direction='in' type='s' name='host'/>"
    "    </method>"
    "    <method name='ReportLockState'>"
    "      <arg direction='in' type='b' name='locked'/>"
    "    </method>"
    "  </interface>"
    "</node>";

constexpr const char* STUDENT_INTROSPECTION =
    "<node>"
    "  <interface name='net.qelvane.QEL.StudentLink'>"
    "    <method name='SetLock'>"
    "      <arg direction='in' type='b' name='locked'/>"
    "      <arg direction='out' type='b' name='machine_locked'/>"
    "    </method>"
    "    <method name='SetTabNavPolicy'>"
    "      <arg direction='in' type='s' name='xml'/>"
    "    </method>"
    "    <method name='SetSchedulePolicy'>"
    "      <arg direction='in' type='s' name='xml'/>"
    "    </method>"
    "    <method name='ShowMessage'>"
    "      <arg direction='in' type='s' name='text'/>"
    "    </method>"
    "    <method name='EndLink'/>"
    "  </interface>"
    "</node>";

// A field of Hello or a teacher's name: not empty, within MAX_FIELD_BYTES, no control
// characters (GDBus has already checked that it is UTF-8).
bool IsValidField(const char* text);

}  // namespace TeacherLink
