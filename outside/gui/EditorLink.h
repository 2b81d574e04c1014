// The link from the program-search dialogs to the shell-settings editor that is open, if any.
//
// Neither side keeps a pointer to the other. An editor announces itself while its dialog is open
// and withdraws before its dialog or its object goes away; a search dialog asks for the current
// editor at the moment it adds a program and uses the answer at once. Search dialogs listen for
// changes (an editor opened or closed, its categories changed) to update what they offer.
//
// Main thread only, with the GDK lock held, like every widget of the library.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace LibQELGUI {

// What an open editor offers to a search dialog.
class ProgramTarget {
 public:
  virtual ~ProgramTarget() = default;
  virtual std::vector<std::string> CategoryNames() const = 0;
  // The category selected in the editor, or -1.
  virtual int SelectedCategory() const = 0;
  // Adds an application at the end of category index. false, with message the translated
  // reason, when the name is refused or the category does not exist.
  virtual bool AddProgram(int category, const std::string& name, const std::string& path,
                          const std::string& icon, std::string& message) = 0;
};

namespace EditorLink {

// An editor's dialog is open; it becomes the current editor.
void Open(ProgramTarget* editor);
// The editor's dialog is closing or its object is being destroyed; safe to call twice.
void Close(ProgramTarget* editor);
// The editor's categories changed.
void Changed(ProgramTarget* editor);
// The editor opened most recently of those still open, or null. Never keep the pointer.
ProgramTarget* Current();

using Listener = std::function<void()>;
// Returns an id for RemoveListener; a removed listener is never called again, even from within
// another listener's call.
unsigned AddListener(Listener listener);
void RemoveListener(unsigned id);

}  // namespace EditorLink
}  // namespace LibQELGUI
