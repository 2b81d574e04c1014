/*
 * Runs the teacher's class window. The console client's listener keeps the ClassList in step with
 * the service, while the buttons and keys send actions through the same client and show each
 * outcome in the status line. Every action returns at once unless the service is connected
 * (m_bUp). ServiceUp is where that flag, the list, the count and the button sensitivity change
 * together. With a ServiceStarter, a failed connection after Show starts the service, at most once
 * per outage. Nothing connects until Show, which shows the window and then starts the client.
 */
#include "ClassWindow.h"

#include <gdk/gdkkeysyms.h>

#include "ClassDialogs.h"
#include "ConsoleProtocol.h"
#include "SettingsFiles.h"
#include "TeacherLog.h"
#include "TeacherText.h"

namespace TeacherClass {

namespace {

// A few names are enough to act on; the list shows every answer.
constexpr size_t kNamesInStatus = 5;
const std::string kIcon = QEL_ROOT "/usr/share/qelvane-teacher/qel-teacher-class.png";

// Formats with GLib's printf, which also accepts the positional forms such as %1$s that the
// translated texts use.
template <typename... Args>
std::string Printf(const char* format, Args... args) {
  gchar* text = g_strdup_printf(format, args...);
  std::string result = text;
  g_free(text);
  return result;
}

// The unconfirmed IDs and the number asked of a *Students reply.
std::set<std::string> ReadOutcome(GVariant* reply, guint& asked) {
  std::set<std::string> unconfirmed;
  GVariantIter* iter = nullptr;
  // The reply must have the type (uas): the number of students asked, then the IDs that did not
  // confirm. The strings are borrowed with "&s" and copied into the set before the iterator is
  // freed.
  g_variant_get(reply, "(uas)", &asked, &iter);
  const gchar* id = nullptr;
  while (g_variant_iter_next(iter, "&s", &id)) {
    unconfirmed.insert(id);
  }
  g_variant_iter_free(iter);
  return unconfirmed;
}

// Every binding made in AddKeys lands here. The key alone chooses the action, since each key is
// bound with only one modifier set. Returning TRUE ends the key's handling.
gboolean KeyStatic(GtkAccelGroup*, GObject*, guint key, GdkModifierType, gpointer data) {
  auto* self = static_cast<ClassWindow*>(data);
  if (key == GDK_l || key == GDK_L) {
    self->Lock(true, false);
  }
  if (key == GDK_u || key == GDK_U) {
    self->Lock(false, false);
  }
  if (key == GDK_Delete || key == GDK_KP_Delete) {
    self->EndSelected();
  }
  return TRUE;
}

}  // namespace

// The listener's callbacks are the only path by which the service changes the list. A whole class
// replaces it, and a join or a leave adds or removes one row; each of these updates the count. A
// lock change only rewrites a row.
ClassWindow::ClassWindow(const std::string& consoleSocket, const ServiceStart* start) {
  ConsoleClient::Listener listener;
  listener.connection = [this](bool up) { ServiceUp(up); };
  listener.whole = [this](const std::vector<Teacher::ClassMember>& students) {
    m_List.SetAll(students);
    UpdateCount();
  };
  listener.joined = [this](const Teacher::ClassMember& student) {
    m_List.Add(student);
    UpdateCount();
  };
  listener.left = [this](const std::string& id) {
    m_List.Remove(id);
    UpdateCount();
  };
  listener.lockChanged = [this](const std::string& id, bool locked) {
    m_List.SetLocked(id, locked);
  };
  m_pClient = std::make_unique<ConsoleClient>(consoleSocket, std::move(listener));
  // The service's log lies beside the socket: a socket in folder F gives F/teacherd.log.
  if (start != nullptr) {
    gchar* folder = g_path_get_dirname(consoleSocket.c_str());
    const std::string log = std::string(folder) + "/teacherd.log";
    g_free(folder);
    m_pStarter = std::make_unique<ServiceStarter>(*start, log, [this](const std::string& reason) {
      // Once it answered, the lost connection tells the rest.
      if (m_bUp) {
        return;
      }
      // An empty reason is replaced by a sentence of its own, so the status never ends on a bare
      // colon.
      SetStatus(Printf(_("Your teacher service could not start: %s"),
                       reason.empty() ? _("it ended without a reason.") : reason.c_str()));
    });
  }

  m_pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The weak pointer sets m_pWindow to null when the window is destroyed, which UpdateCount and
  // UpdateSensitivity check before touching it.
  g_object_add_weak_pointer(G_OBJECT(m_pWindow), reinterpret_cast<gpointer*>(&m_pWindow));
  gtk_window_set_wmclass(GTK_WINDOW(m_pWindow), "qel-teacher-class", "QEL");
  // The icon is optional and is set only when its file exists.
  if (g_file_test(kIcon.c_str(), G_FILE_TEST_IS_REGULAR)) {
    gtk_window_set_icon_from_file(GTK_WINDOW(m_pWindow), kIcon.c_str(), nullptr);
  }
  gtk_window_set_default_size(GTK_WINDOW(m_pWindow), 900, 560);
  gtk_window_set_position(GTK_WINDOW(m_pWindow), GTK_WIN_POS_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(m_pWindow), 8);

  GtkWidget* outer = gtk_vbox_new(FALSE, 8);
  gtk_container_add(GTK_CONTAINER(m_pWindow), outer);
  GtkWidget* row = gtk_hbox_new(FALSE, 8);
  gtk_box_pack_start(GTK_BOX(outer), row, TRUE, TRUE, 0);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scrolled), m_List.view());
  gtk_box_pack_start(GTK_BOX(row), scrolled, TRUE, TRUE, 0);

  // m_pActions holds every button, so the single call in UpdateSensitivity disables them all while
  // the service is down.
  m_pActions = gtk_vbox_new(FALSE, 4);
  gtk_box_pack_start(GTK_BOX(row), m_pActions, FALSE, FALSE, 0);
  // Labels and tips are passed untranslated and are translated in AddButton. The tips name the
  // keys that AddKeys binds.
  m_pLockAll =
      AddButton(m_pActions, "lock-all", N_("Lock all"), N_("Ctrl+L"),
                [](GtkWidget*, gpointer s) { static_cast<ClassWindow*>(s)->Lock(true, false); });
  m_pUnlockAll =
      AddButton(m_pActions, "unlock-all", N_("Unlock all"), N_("Ctrl+U"),
                [](GtkWidget*, gpointer s) { static_cast<ClassWindow*>(s)->Lock(false, false); });
  gtk_box_pack_start(GTK_BOX(m_pActions), gtk_hseparator_new(), FALSE, FALSE, 4);
  m_pLockSelected =
      AddButton(m_pActions, "lock-selected", N_("Lock selected"), nullptr,
                [](GtkWidget*, gpointer s) { static_cast<ClassWindow*>(s)->Lock(true, true); });
  m_pUnlockSelected =
      AddButton(m_pActions, "unlock-selected", N_("Unlock selected"), nullptr,
                [](GtkWidget*, gpointer s) { static_cast<ClassWindow*>(s)->Lock(false, true); });
  gtk_box_pack_start(GTK_BOX(m_pActions), gtk_hseparator_new(), FALSE, FALSE, 4);
  AddButton(m_pActions, "message", N_("Message…"), nullptr,
            [](GtkWidget*, gpointer s) { static_cast<ClassWindow*>(s)->SendMessage(); });
  AddButton(m_pActions, "categories", N_("Send categories…"), nullptr,
            [](GtkWidget*, gpointer s) { static_cast<ClassWindow*>(s)->ChooseAndSendSettings(); });
  AddButton(m_pActions, "deny-allow", N_("Deny or allow an ID…"), nullptr,
            [](GtkWidget*, gpointer s) { static_cast<ClassWindow*>(s)->DenyOrAllow(); });
  gtk_box_pack_start(GTK_BOX(m_pActions), gtk_hseparator_new(), FALSE, FALSE, 4);
  AddButton(m_pActions, "end-selected", N_("End selected links"), N_("Delete"),
            [](GtkWidget*, gpointer s) { static_cast<ClassWindow*>(s)->EndSelected(); });
  AddButton(m_pActions, "end-class", N_("End the class"), nullptr,
            [](GtkWidget*, gpointer s) { static_cast<ClassWindow*>(s)->EndClass(); });

  // The outcome of the last action on the left, the number of students on the right.
  GtkWidget* bottom = gtk_hbox_new(FALSE, 12);
  gtk_box_pack_start(GTK_BOX(outer), bottom, FALSE, FALSE, 0);
  m_pStatus = gtk_label_new("");
  gtk_widget_set_name(m_pStatus, "status");
  gtk_misc_set_alignment(GTK_MISC(m_pStatus), 0, 0.5);
  gtk_label_set_line_wrap(GTK_LABEL(m_pStatus), TRUE);
  gtk_label_set_selectable(GTK_LABEL(m_pStatus), TRUE);
  // A fixed width lets long outcomes wrap instead of widening the window.
  gtk_widget_set_size_request(m_pStatus, 660, -1);
  gtk_box_pack_start(GTK_BOX(bottom), m_pStatus, TRUE, TRUE, 0);
  m_pCount = gtk_label_new("");
  gtk_widget_set_name(m_pCount, "count");
  gtk_misc_set_alignment(GTK_MISC(m_pCount), 1, 0.5);
  gtk_box_pack_end(GTK_BOX(bottom), m_pCount, FALSE, FALSE, 0);

  // Each selection change re-evaluates the two "selected" buttons.
  g_signal_connect_swapped(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_List.view())), "changed",
                           G_CALLBACK(+[](ClassWindow* self) { self->UpdateSensitivity(); }), this);
  AddKeys();
  // Puts the window into its disconnected state. ServiceUp starts the service only once m_bShown
  // is set, which Show does, and the status written next replaces whatever this call wrote.
  ServiceUp(false);
  SetStatus(_("Connecting to your teacher service…"));
}

ClassWindow::~ClassWindow() {
  // The client goes first because its listener and reply callbacks capture this.
  m_pClient.reset();
  // The view belongs to m_List, which is destroyed only after this body. The selection handler
  // that points at this is therefore disconnected here.
  g_signal_handlers_disconnect_matched(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_List.view())),
                                       G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  if (m_pWindow != nullptr) {
    // The weak pointer is removed before the destroy, so a later finalization of the window writes
    // nothing into this object.
    g_object_remove_weak_pointer(G_OBJECT(m_pWindow), reinterpret_cast<gpointer*>(&m_pWindow));
    gtk_widget_destroy(m_pWindow);
  }
}

// m_bShown is set before Start, so a connection failure reported from then on already leads
// ServiceUp to start the service.
void ClassWindow::Show() {
  gtk_widget_show_all(m_pWindow);
  m_bShown = true;
  m_pClient->Start();
}

GtkWidget* ClassWindow::AddButton(GtkWidget* box, const char* name, const char* label,
                                  const char* tip, void (*handler)(GtkWidget*, gpointer)) {
  GtkWidget* button = gtk_button_new_with_label(_(label));
  gtk_widget_set_name(button, name);
  if (tip != nullptr) {
    gtk_widget_set_tooltip_text(button, _(tip));
  }
  // Each handler is a plain function that receives this as its data and casts it back.
  g_signal_connect(button, "clicked", G_CALLBACK(handler), this);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  return button;
}

void ClassWindow::AddKeys() {
  GtkAccelGroup* keys = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(m_pWindow), keys);
  const struct {
    guint key;
    GdkModifierType modifiers;
  } bindings[] = {{GDK_l, GDK_CONTROL_MASK},
                  {GDK_u, GDK_CONTROL_MASK},
                  {GDK_Delete, GdkModifierType(0)},
                  {GDK_KP_Delete, GdkModifierType(0)}};
  for (const auto& binding : bindings) {
    // Each binding gets its own closure with this as data, and GTK_ACCEL_VISIBLE lets the binding
    // be shown.
    gtk_accel_group_connect(keys, binding.key, binding.modifiers, GTK_ACCEL_VISIBLE,
                            g_cclosure_new(G_CALLBACK(KeyStatic), this, nullptr));
  }
  g_object_unref(keys);  // the window holds it
}

// Called by the listener on every connection change and once by the constructor. It always ends by
// refreshing the count, the title and the buttons.
void ClassWindow::ServiceUp(bool up) {
  m_bUp = up;
  if (up) {
    m_bStartTried = false;
    SetStatus(_("Connected to your teacher service."));
  } else if (m_pStarter) {
    // The rows described a connection that is gone, so they are dropped.
    m_List.Clear();
    // Only after a connection failed (Show), and once per outage: a service that cannot start
    // keeps its reason on the screen.
    // A settings file the administrator adds meanwhile is found at the next attempt to connect.
    if (m_bShown && (!m_bStartTried || (m_bNoSettings && m_pStarter->HasSettings()))) {
      StartService();
    }
  } else {
    m_List.Clear();
    SetStatus(
        _("Your teacher service is not running. Start it (qel-teacherd); this window "
          "connects as soon as it runs."));
  }
  UpdateCount();
  UpdateSensitivity();
}

void ClassWindow::StartService() {
  // m_bNoSettings remembers why this attempt stopped, so ServiceUp can retry once settings appear.
  m_bStartTried = true;
  m_bNoSettings = !m_pStarter->HasSettings();
  if (m_bNoSettings) {
    Teacher::LogFailure("no teacher settings in " + m_pStarter->settings());
    SetStatus(Printf(_("Your teacher service has no settings: your administrator must put a "
                       "[Teacher] section with Name, Certificate and Key into %s."),
                     m_pStarter->settings().c_str()));
    return;
  }
  std::string error;
  // A start that succeeds only shows a starting status; ServiceUp(true) replaces it once the
  // connection comes up.
  if (!m_pStarter->Start(error)) {
    SetStatus(Printf(_("Your teacher service could not start: %s"), error.c_str()));
    return;
  }
  SetStatus(_("Starting your teacher service…"));
}

void ClassWindow::UpdateCount() {
  if (m_pWindow == nullptr) {
    return;
  }
  const size_t n = m_List.Count();
  // The title and the count carry the number only while connected. Otherwise the title says there
  // is no service and the count label is empty. dngettext picks the form for n in the teacher's
  // text domain.
  const std::string title =
      m_bUp
          ? Printf(dngettext(Teacher::TEXT_DOMAIN, "Class: %zu student", "Class: %zu students", n),
                   n)
          : std::string(_("Class: no teacher service"));
  gtk_window_set_title(GTK_WINDOW(m_pWindow), title.c_str());
  const std::string count = m_bUp ? Printf(dngettext(Teacher::TEXT_DOMAIN, "%zu student connected",
                                                     "%zu students connected", n),
                                           n)
                                  : std::string();
  gtk_label_set_text(GTK_LABEL(m_pCount), count.c_str());
}

void ClassWindow::UpdateSensitivity() {
  if (m_pWindow == nullptr) {
    return;
  }
  gtk_widget_set_sensitive(m_pActions, m_bUp);
  // The selection is read each time rather than kept, so the buttons follow the view's current
  // state.
  const bool chosen = !m_List.SelectedIds().empty();
  gtk_widget_set_sensitive(m_pLockSelected, chosen);
  gtk_widget_set_sensitive(m_pUnlockSelected, chosen);
}

void ClassWindow::SetStatus(const std::string& text) {
  if (m_pStatus != nullptr) {
    gtk_label_set_text(GTK_LABEL(m_pStatus), text.c_str());
  }
}

// Turns one reply to a *Students call into the status text, marking the rows of targets on the
// way. A null reply means the call itself failed; this is logged and reported with error.
std::string ClassWindow::Outcome(const std::string& action, const std::vector<std::string>& targets,
                                 GVariant* reply, const std::string& error) {
  if (reply == nullptr) {
    Teacher::LogFailure(action + " failed: " + error);
    return Printf(_("%s failed: %s"), action.c_str(), error.c_str());
  }
  guint asked = 0;
  const std::set<std::string> unconfirmed = ReadOutcome(reply, asked);
  m_List.ShowAnswers(targets, unconfirmed);
  // asked is checked before unconfirmed, so a class with no students never reads as all confirmed.
  if (asked == 0) {
    return Printf(_("%s: no student is connected."), action.c_str());
  }
  if (unconfirmed.empty()) {
    return Printf(dngettext(Teacher::TEXT_DOMAIN, "%1$s: the student confirmed.",
                            "%1$s: all %2$u students confirmed.", asked),
                  action.c_str(), asked);
  }
  std::string names;
  size_t listed = 0;
  // The set is ordered by ID, so the names appear in ID order. With 7 missing, the first 5 names
  // are listed and ", …" follows. NameOf falls back to the ID for a student who has left.
  for (const std::string& id : unconfirmed) {
    if (listed == kNamesInStatus) {
      names += ", …";
      break;
    }
    names += (listed++ == 0 ? "" : ", ") + m_List.NameOf(id);
  }
  const guint missing = guint(unconfirmed.size());
  return Printf(dngettext(Teacher::TEXT_DOMAIN, "%1$s: %2$u of %3$u did not answer: %4$s",
                          "%1$s: %2$u of %3$u did not answer: %4$s", missing),
                action.c_str(), missing, asked, names.c_str());
}

void ClassWindow::Run(const std::string& action, const char* method, GVariant* params,
                      const std::vector<std::string>& ids, const std::string& after) {
  // An empty ids means every student. The listed IDs are taken now, so the rows marked are those
  // present when the action was sent, and after is appended to the outcome.
  const std::vector<std::string> targets = ids.empty() ? m_List.AllIds() : ids;
  SetStatus(Printf(_("%s: waiting for the students' answers…"), action.c_str()));
  // The callback captures copies because the client runs it later.
  m_pClient->Call(method, params, "(uas)",
                  [this, action, targets, after](GVariant* reply, const std::string& error) {
                    SetStatus(Outcome(action, targets, reply, error) + after);
                  });
}

void ClassWindow::Lock(bool locked, bool selectedOnly) {
  // Key presses reach this method even while the buttons are insensitive, so the flag is checked
  // here too.
  if (!m_bUp) {
    return;
  }
  const std::vector<std::string> ids =
      selectedOnly ? m_List.SelectedIds() : std::vector<std::string>();
  // Buttons and keys share this path; the selected variants need at least one selected row.
  if (selectedOnly && ids.empty()) {
    SetStatus(_("Select one or more students first."));
    return;
  }
  const char* action = selectedOnly ? (locked ? _("Lock selected") : _("Unlock selected"))
                                    : (locked ? _("Lock all") : _("Unlock all"));
  // For all students ids stays empty, so the call's ID array is empty as well.
  Run(action, "LockStudents", g_variant_new("(b@as)", locked, Teacher::ConsoleIdArray(ids)), ids);
}

void ClassWindow::SendMessage() {
  if (!m_bUp) {
    return;
  }
  std::string text;
  bool toSelected = false;
  // The selection is read again after the dialog, because the modal dialog's own loop lets the
  // listener remove students while it is open.
  if (!AskMessage(GTK_WINDOW(m_pWindow), m_List.SelectedIds().size(), text, toSelected)) {
    return;
  }
  const std::vector<std::string> ids =
      toSelected ? m_List.SelectedIds() : std::vector<std::string>();
  if (toSelected && ids.empty()) {
    SetStatus(_("The selected students have left; the message was not sent."));
    return;
  }
  Run(toSelected ? _("Message to the selected") : _("Message to all"), "MessageStudents",
      g_variant_new("(s@as)", text.c_str(), Teacher::ConsoleIdArray(ids)), ids);
}

void ClassWindow::ChooseAndSendSettings() {
  if (!m_bUp) {
    return;
  }
  const std::string path = ChooseSettings(GTK_WINDOW(m_pWindow));
  if (!path.empty()) {
    SendSettings(path);
  }
}

// Reads the chosen file or export. A file without a schedule sends only its categories, while an
// export sends its categories and then its schedule, chained.
void ClassWindow::SendSettings(const std::string& path) {
  SettingsToSend settings;
  std::string error;
  if (!ReadSettingsToSend(path, settings, error)) {
    Teacher::LogFailure("settings not sent: " + error);
    SetStatus(Printf(_("Nothing was sent: %s"), error.c_str()));
    return;
  }
  const std::string categories = _("Categories");
  if (settings.schedule.empty()) {
    Run(categories, "PolicyStudents",
        g_variant_new("(s@as)", settings.categories.c_str(), Teacher::ConsoleIdArray({})), {});
    return;
  }
  // An export: its categories, then its schedule; its machine settings stay out.
  const std::string leftAlone =
      std::string(" ") + _("The export's machine settings (QELSystemSetting.xml) were not sent: "
                           "they are the administrator's.");
  const std::vector<std::string> targets = m_List.AllIds();
  const std::string schedule = settings.schedule;
  SetStatus(Printf(_("%s: waiting for the students' answers…"), categories.c_str()));
  // The schedule is sent from the categories' reply callback, so the two calls never overlap, and
  // the schedule goes even when the categories failed.
  m_pClient->Call(
      "PolicyStudents", g_variant_new("(s@as)", settings.categories.c_str(), Teacher::ConsoleIdArray({})), "(uas)",
      [this, categories, targets, schedule, leftAlone](GVariant* reply, const std::string& error) {
        const std::string first = Outcome(categories, targets, reply, error);
        std::set<std::string> failedFirst;
        if (reply != nullptr) {
          guint asked = 0;
          failedFirst = ReadOutcome(reply, asked);
        }
        const std::string name = _("Lock schedule");
        m_pClient->Call(
            "ScheduleStudents", g_variant_new("(s@as)", schedule.c_str(), Teacher::ConsoleIdArray({})), "(uas)",
            [this, first, name, targets, failedFirst, leftAlone](GVariant* second,
                                                                 const std::string& why) {
              std::string text = first + " " + Outcome(name, targets, second, why) + leftAlone;
              // A student who missed either file did not get the whole export.
              if (second != nullptr) {
                guint asked = 0;
                std::set<std::string> failed = ReadOutcome(second, asked);
                // Joins both calls' unconfirmed sets, and this ShowAnswers replaces the marks of
                // the first Outcome. For example, if s1 missed the categories and s2 missed the
                // schedule, both are shown as not answering.
                failed.insert(failedFirst.begin(), failedFirst.end());
                m_List.ShowAnswers(targets, failed);
              }
              SetStatus(text);
            });
      });
}

void ClassWindow::DenyOrAllow() {
  if (!m_bUp) {
    return;
  }
  const std::vector<std::string> selected = m_List.SelectedIds();
  // The dialog suggests an ID only when exactly one student is selected; otherwise it starts
  // empty.
  std::string id = selected.size() == 1 ? selected[0] : "";
  const IdChoice choice = AskDenyOrAllow(GTK_WINDOW(m_pWindow), id);
  if (choice == IdChoice::Cancel) {
    return;
  }
  const bool deny = choice == IdChoice::Deny;
  // Deny and Allow reply with an empty tuple, so only a failure has anything to report.
  m_pClient->Call(
      deny ? "Deny" : "Allow", g_variant_new("(s)", id.c_str()), "()",
      [this, id, deny](GVariant* reply, const std::string& error) {
        if (reply == nullptr) {
          Teacher::LogFailure("deny or allow failed: " + error);
          SetStatus(Printf(deny ? _("Denying %s failed: %s") : _("Allowing %s failed: %s"),
                           id.c_str(), error.c_str()));
        } else {
          SetStatus(Printf(deny ? _("Student ID %s is denied; a student connected "
                                    "with it loses the link.")
                                : _("Student ID %s may connect again."),
                           id.c_str()));
        }
      });
}

void ClassWindow::EndSelected() {
  if (!m_bUp) {
    return;
  }
  const std::vector<std::string> ids = m_List.SelectedIds();
  if (ids.empty()) {
    SetStatus(_("Select one or more students first."));
    return;
  }
  // A single student is named, while several are counted, with dngettext choosing the form.
  const std::string question =
      ids.size() == 1
          ? Printf(_("End the link of %s?"), m_List.NameOf(ids[0]).c_str())
          : Printf(dngettext(Teacher::TEXT_DOMAIN, "End the link of the %zu selected student?",
                             "End the links of the %zu selected students?", ids.size()),
                   ids.size());
  if (!Confirm(GTK_WINDOW(m_pWindow), question,
               _("Their screens are unlocked when the link ends; they can connect again."),
               _("_End links"))) {
    return;
  }
  m_pClient->Call(
      "EndStudents", g_variant_new("(@as)", Teacher::ConsoleIdArray(ids)), "(u)",
      [this](GVariant* reply, const std::string& error) {
        if (reply == nullptr) {
          SetStatus(Printf(_("Ending links failed: %s"), error.c_str()));
          return;
        }
        guint ended = 0;
        // The status reports the number the service returned, not the size of the selection.
        g_variant_get(reply, "(u)", &ended);
        SetStatus(Printf(
            dngettext(Teacher::TEXT_DOMAIN, "%u link ended.", "%u links ended.", ended), ended));
      });
}

void ClassWindow::EndClass() {
  if (!m_bUp) {
    return;
  }
  if (!Confirm(GTK_WINDOW(m_pWindow), _("End the class?"),
               _("Every student's link is closed and their screens are unlocked."),
               _("_End the class"))) {
    return;
  }
  // End takes no parameters, hence the null params, and replies with the number of links it
  // closed.
  m_pClient->Call("End", nullptr, "(u)", [this](GVariant* reply, const std::string& error) {
    if (reply == nullptr) {
      SetStatus(Printf(_("Ending the class failed: %s"), error.c_str()));
      return;
    }
    guint ended = 0;
    g_variant_get(reply, "(u)", &ended);
    SetStatus(Printf(dngettext(Teacher::TEXT_DOMAIN, "The class ended: %u link closed.",
                               "The class ended: %u links closed.", ended),
                     ended));
  });
}

}  // namespace TeacherClass
