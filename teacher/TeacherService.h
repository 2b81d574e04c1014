// The teacher's service: listens for student machines, sets up each link (LinkSetup), keeps the
// class (who is connected, from which host, locked or not) and carries out the console's
// commands on the links.
//
// Single-threaded: everything runs in the main context of the thread that made the service.
// Calls to students are asynchronous and each answer is matched to its link by a serial
// number, so a link that goes away meanwhile is simply not found.
//
// Rules: a student must say Hello (ID, name, host) within the set-up time, an ID on the deny
// list is refused, and an ID that is already connected from a machine that still answers is
// refused (one that no longer answers loses its link to the new one).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Teacher {

struct ClassMember {
  std::string id;
  std::string name;
  std::string host;
  bool locked = false;
  gint64 since = 0;  // when the student was admitted, g_get_real_time()
};

// What changes in the class, for those who show it live (the console's watchers).
struct ClassChange {
  enum Kind { Joined, Left, LockChanged } kind;
  ClassMember member;  // Left: only the ID is meaningful
};

// The outcome of one command: how many students it was for, and which of them did not confirm.
struct Outcome {
  size_t asked = 0;
  std::vector<std::string> unconfirmed;
};

class TeacherService {
 public:
  // Takes a reference to certificate.
  TeacherService(const std::string& name, GTlsCertificate* certificate);
  ~TeacherService();
  TeacherService(const TeacherService&) = delete;
  TeacherService& operator=(const TeacherService&) = delete;

  // Listens on address (null: every address) and port (0: any free port). false with error.
  bool Listen(GInetAddress* address, guint16 port, std::string& error);
  // The port actually listened on, once Listen succeeded.
  guint16 port() const { return m_uPort; }
  const std::string& name() const { return m_strName; }

  std::vector<ClassMember> Students() const;
  // Links set up, greeted or not.
  size_t LinkCount() const { return m_Links.size(); }

  // Unconfirmed: the IDs that did not confirm (refused, no answer, or not connected), sorted.
  using Done = std::function<void(const Outcome& outcome)>;
  // In each, ids empty: every student. Locking everyone also locks those who join later, until
  // unlocked.
  void Lock(bool locked, const std::vector<std::string>& ids, Done done);
  void SendMessage(const std::string& text, const std::vector<std::string>& ids, Done done);
  void SendTabNavPolicy(const std::string& xml, const std::vector<std::string>& ids, Done done);
  void SendSchedule(const std::string& xml, const std::vector<std::string>& ids, Done done);

  void Deny(const std::string& id);
  void Allow(const std::string& id);
  // Ends every link (the students hear that the teacher closed); returns how many students.
  size_t EndAll();
  // Ends the links of the students with these IDs; returns how many were connected.
  size_t EndStudents(const std::vector<std::string>& ids);

  // Told of every join, leave and change of a student's lock state, in the order they happen.
  // One observer; null removes it.
  using Observer = std::function<void(const ClassChange& change)>;
  void SetObserver(Observer observer) { m_Observer = std::move(observer); }

 // Internal, named here for the asynchronous callbacks.
  struct Link;
  struct Batch;

 private:

  static gboolean IncomingStatic(GSocketService*, GSocketConnection* socket, GObject*,
                                 gpointer data);
  static void MethodCallStatic(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* params,
                               GDBusMethodInvocation* invocation, gpointer data);
  static void ClosedStatic(GDBusConnection*, gboolean, GError*, gpointer data);

  void LinkReady(guint64 serial, GDBusConnection* connection, GIOStream* tls, const GError* error);
  void HandleCall(guint64 serial, const std::string& method, GVariant* params,
                  GDBusMethodInvocation* invocation);
  void Hello(Link& link, GVariant* params, GDBusMethodInvocation* invocation);
  void Admit(guint64 serial, GDBusMethodInvocation* invocation);
  void Refuse(Link& link, GDBusMethodInvocation* invocation, const char* error,
              const std::string& why);
  // Tells the student the link ends (when greeted), then closes it once that is written out.
  void End(Link& link, const std::string& why);
  void Drop(guint64 serial, const std::string& why);
  Link* Find(guint64 serial);
  Link* FindGreeted(const std::string& id);
  void SetLocked(Link& link, bool locked);
  void Tell(ClassChange::Kind kind, const ClassMember& member);
  // Calls method with params on each link whose ID is in ids (all greeted links when empty).
  void Broadcast(const char* method, GVariant* params, const std::vector<std::string>& ids,
                 Done done);

  const std::string m_strName;
  GTlsCertificate* m_pCertificate;
  GSocketService* m_pService = nullptr;
  GCancellable* m_pCancellable;
  GDBusNodeInfo* m_pIntrospection;
  guint16 m_uPort = 0;
  guint64 m_uNextSerial = 1;
  size_t m_uSettingUp = 0;
  std::map<guint64, std::unique_ptr<Link>> m_Links;
  std::set<std::string> m_Denied;
  bool m_bClassLocked = false;
  Observer m_Observer;
};

}  // namespace Teacher
