// The teacher's class window: the students connected to the teacher service of this user, live,
// and the actions of a lesson (lock, unlock, message, the shell's categories, deny or allow an ID,
// end links), each reporting what every student answered.
//
// Everything happens in the main loop without waiting in it: the service's answers and its news
// of students arriving, leaving and being locked come in as they are ready.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ClassList.h"
#include "ConsoleClient.h"
#include "ServiceStarter.h"

namespace TeacherClass {

class ClassWindow {
 public:
  // consoleSocket: the service's console socket (ConsoleProtocol.h). With start, the window
  // starts the service itself when none answers (ServiceStarter.h), its log beside the socket.
  explicit ClassWindow(const std::string& consoleSocket, const ServiceStart* start = nullptr);
  ~ClassWindow();
  ClassWindow(const ClassWindow&) = delete;
  ClassWindow& operator=(const ClassWindow&) = delete;

  // The top-level window. Its widgets are named: "class-list", "status", "count", and the action
  // buttons "lock-all", "unlock-all", "lock-selected", "unlock-selected", "message", "categories",
  // "deny-allow", "end-selected", "end-class". Shown by Show, which also starts the connection.
  GtkWidget* window() const { return m_pWindow; }
  void Show();
  // The service this window started, while it runs (for the tests); 0 when none.
  pid_t StartedService() const { return m_pStarter ? m_pStarter->pid() : 0; }

  // The actions, as the buttons and keys run them.
  void Lock(bool locked, bool selectedOnly);
  void SendMessage();
  void SendSettings(const std::string& path);
  void ChooseAndSendSettings();
  void DenyOrAllow();
  void EndSelected();
  void EndClass();

 private:
  GtkWidget* AddButton(GtkWidget* box, const char* name, const char* label, const char* tip,
                       void (*handler)(GtkWidget*, gpointer));
  void AddKeys();
  void ServiceUp(bool up);
  void StartService();
  void UpdateCount();
  void UpdateSensitivity();
  void SetStatus(const std::string& text);
  // Reports a *Students call's reply (u asked, as unconfirmed) for action, to targets.
  std::string Outcome(const std::string& action, const std::vector<std::string>& targets,
                      GVariant* reply, const std::string& error);
  void Run(const std::string& action, const char* method, GVariant* params,
           const std::vector<std::string>& ids, const std::string& after = "");

  std::unique_ptr<ConsoleClient> m_pClient;
  std::unique_ptr<ServiceStarter> m_pStarter;
  bool m_bStartTried = false;  // since the service was last up
  bool m_bShown = false;       // the connection was started
  bool m_bNoSettings = false;  // the last attempt found no settings file
  ClassList m_List;
  GtkWidget* m_pWindow = nullptr;
  GtkWidget* m_pStatus = nullptr;
  GtkWidget* m_pCount = nullptr;
  GtkWidget* m_pActions = nullptr;
  GtkWidget* m_pLockSelected = nullptr;
  GtkWidget* m_pUnlockSelected = nullptr;
  GtkWidget* m_pLockAll = nullptr;
  GtkWidget* m_pUnlockAll = nullptr;
  bool m_bUp = false;
};

}  // namespace TeacherClass
