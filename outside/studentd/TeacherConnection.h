// The student machine's link to a real teacher (a teacher with an address): TCP, TLS verified
// against the school's authority and the teacher's name, D-Bus peer to peer over it
// (outside/teacherlink), Hello with the student's ID and name and the host name.
//
// Every connection state comes from its cause:
//   0 network error      the address does not resolve, refuses or cannot be reached
//   2 connected          Hello accepted
//   3 disconnected       the link was lost; it is set up again after 1 s, then 2, 4 ... 60 s
//   4 denied             the teacher's deny list
//   5 repeated ID        the student ID is connected from another machine
//   6 teacher closed     the teacher ended the link
//   7 certificate failed not signed by the school's authority, not the teacher's name, expired,
//                        or no authority installed
//   8 timeout            no connection, handshake or answer in time
//   9 invalid argument   the student's own ID or name is missing or unusable
//  10 information changed  on reconnecting, the teacher's address or certificate differs
// (1, the student's close, is the daemon's to announce.)
//
// While linked the teacher may lock and unlock (Events::TeacherLock: the daemon's teacher lock
// source, released whenever the link ends), send the shell's categories and the lock schedule
// (stored through the daemon's own checks) and a short message, and end the link. Nothing else:
// no other object or method is exported on the link.
//
// Single-threaded: runs in the daemon's main context. Each attempt has its own cancellable;
// closing or a new attempt cancels it, and cancelled callbacks touch nothing but their own data.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace StudentDaemon {

class TeacherConnection {
 public:
  class Events {
   public:
    virtual ~Events() = default;
    // A state after the attempt: 3, 6, 10 and, after a reconnection, 2 or a lasting failure.
    virtual void LinkStatus(const std::string& teacher, int status) = 0;
    // Sets the teacher's lock source; returns whether the machine is locked now.
    virtual bool TeacherLock(bool locked) = 0;
    // Each returns a daemon result code (0 stored).
    virtual int TeacherTabNavPolicy(const std::string& xml) = 0;
    virtual int TeacherSchedule(const std::string& xml) = 0;
    virtual void TeacherMessage(const std::string& teacher, const std::string& text) = 0;
    // The teacher's address now ("" when it is no longer known), for reconnecting.
    virtual std::string TeacherAddress(const std::string& teacher) = 0;
    // The student's ID and name; false when they are not stored.
    virtual bool StudentIdentity(std::string& id, std::string& name) = 0;
  };

  TeacherConnection(Events& events, const std::string& authorityFile);
  ~TeacherConnection();
  TeacherConnection(const TeacherConnection&) = delete;
  TeacherConnection& operator=(const TeacherConnection&) = delete;

  // Ends any link or attempt (silently), then connects to teacher at address (HOST:PORT).
  // done runs once with the attempt's state (2 or a failure).
  void Connect(const std::string& teacher, const std::string& address,
               std::function<void(int status)> done);
  // Ends the link or attempt without any announcement; the teacher's lock is released.
  void Close();
  // The teacher linked now, or reconnecting after a loss ("" when none).
  const std::string& teacher() const { return m_strTeacher; }
  bool linked() const { return m_pConnection != nullptr; }
  // Tells the teacher the machine's lock state.
  void ReportLockState(bool locked);

  // The link's handlers (public for the trampolines).
  void OnTeacherCall(const std::string& method, GVariant* params,
                     GDBusMethodInvocation* invocation);
  void OnClosed();

  struct Attempt;
  void AttemptEnded(Attempt* attempt, int status, GDBusConnection* connection, GIOStream* tls);

 private:
  void Start(bool reconnecting);
  void DropLink();
  void ScheduleReconnect();
  static gboolean ReconnectStatic(gpointer data);

  Events& m_Events;
  const std::string m_strAuthority;
  std::string m_strTeacher;
  std::string m_strAddress;
  std::function<void(int)> m_Done;
  Attempt* m_pAttempt = nullptr;
  GDBusConnection* m_pConnection = nullptr;
  GIOStream* m_pTls = nullptr;
  GDBusNodeInfo* m_pIntrospection;
  guint m_uRegistration = 0;
  gulong m_uClosedHandler = 0;
  guint m_uClosedIdle = 0;  // the link closed; OnClosed runs from the main loop
  GTlsCertificate* m_pKnownCertificate = nullptr;  // of the last link to m_strTeacher
  std::string m_strKnownAddress;
  bool m_bTeacherEnded = false;
  bool m_bTeacherLock = false;
  guint m_uReconnectTimer = 0;
  guint m_uBackoffSeconds = 1;
};

}  // namespace StudentDaemon
