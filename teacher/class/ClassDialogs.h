// The class window's dialogs. Each is modal and runs its own loop, so the list goes on following
// the class while it is open. Enter answers with the dialog's action, Escape cancels.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace TeacherClass {

// A message to the class: true with the text (not empty, at most the link's bound) and whether it
// goes to the selected students only (offered when selected > 0, and then chosen at first).
bool AskMessage(GtkWindow* parent, size_t selected, std::string& text, bool& toSelected);

enum class IdChoice { Cancel, Deny, Allow };
// A student ID to deny or allow; id comes in as the suggestion (the selected student's).
IdChoice AskDenyOrAllow(GtkWindow* parent, std::string& id);

// A question with Cancel and an action button; true for the action.
bool Confirm(GtkWindow* parent, const std::string& question, const std::string& detail,
             const char* action);

// The shell settings to send: a Lumadeck.xml, or an export's folder. "" when cancelled.
std::string ChooseSettings(GtkWindow* parent);

}  // namespace TeacherClass
