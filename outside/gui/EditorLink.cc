/*
 * Keeps open editors in opening order, the last being current, and listeners by id; Open, Close
 * and a Changed from the current editor notify every listener still registered.
 */
#include "EditorLink.h"

#include <algorithm>
#include <map>

namespace LibQELGUI {
namespace EditorLink {
namespace {

std::vector<ProgramTarget*>& OpenEditors() {
  static std::vector<ProgramTarget*> editors;
  return editors;
}

std::map<unsigned, Listener>& Listeners() {
  static std::map<unsigned, Listener> listeners;
  return listeners;
}

// Walks a copy of the ids, so listeners may add or remove entries mid-walk; one added meanwhile is
// first called next time.
void NotifyListeners() {
  std::vector<unsigned> ids;
  for (const auto& entry : Listeners()) {
    ids.push_back(entry.first);
  }
  for (unsigned id : ids) {
    auto it = Listeners().find(id);
    if (it == Listeners().end()) {
      continue;  // removed by an earlier listener
    }
    Listener copy = it->second;             // the listener may remove itself
    copy();
  }
}

}  // namespace

void Open(ProgramTarget* editor) {
  auto& editors = OpenEditors();
  // Reopening moves the editor to the end, making it current again.
  editors.erase(std::remove(editors.begin(), editors.end(), editor), editors.end());
  editors.push_back(editor);
  NotifyListeners();
}

void Close(ProgramTarget* editor) {
  auto& editors = OpenEditors();
  auto end = std::remove(editors.begin(), editors.end(), editor);
  // An editor not in the list, as on a second Close, changes nothing and notifies no one.
  if (end == editors.end()) {
    return;
  }
  editors.erase(end, editors.end());
  NotifyListeners();
}

void Changed(ProgramTarget* editor) {
  if (Current() == editor) {
    NotifyListeners();
  }
}

ProgramTarget* Current() {
  return OpenEditors().empty() ? nullptr : OpenEditors().back();
}

unsigned AddListener(Listener listener) {
  static unsigned next = 0;
  Listeners()[++next] = std::move(listener);
  return next;
}

void RemoveListener(unsigned id) { Listeners().erase(id); }

}  // namespace EditorLink
}  // namespace LibQELGUI
