/*
 * Reads and writes lists of applications as "Application" elements with Name, Path and CustomIcon
 * attributes, plus Enable when the mode is Stored. It also checks whether a list can be stored and
 * swaps a list held by pointer. ReadList allocates each entry and appends it to the caller's list,
 * which then owns it. WriteList and IsListStorable both skip null entries, so a null entry does
 * not survive a write.
 */
#include "ApplicationXml.h"

#include <memory>
#include <set>

#include "XmlFields.h"
#include "XmlText.h"

namespace LibQELData {
namespace ApplicationXml {

bool ReadList(xmlNode* parent, EnableField enable, ApplicationInfoList& list) {
  return XmlFields::ForEachChild(parent, "Application", [&](xmlNode* node) {
    std::string name;
    std::string path;
    std::string icon;
    // An application listed without the flag is shown.
    int enabled = enable == EnableField::Stored ? 1 : 0;
    if (!XmlFields::ReadAttrText(node, "Name", true, name) ||
        !XmlFields::ReadAttrText(node, "Path", true, path) ||
        !XmlFields::ReadAttrText(node, "CustomIcon", false, icon)) {
      return false;
    }
    if (enable == EnableField::Stored &&
        !XmlFields::ReadAttrInt(node, "Enable", false, 0, 1, enabled)) {
      return false;
    }
    auto info = std::make_unique<CApplicationInfo>();
    info->SetName(name);
    info->SetPath(path);
    info->SetCustomIcon(icon);
    info->SetEnable(enabled);
    // Each entry is appended as soon as it is built, so entries read before a failing element stay
    // in the list.
    list.push_back(info.release());
    return true;
  });
}

void WriteList(xmlNode* parent, EnableField enable, const ApplicationInfoList& list) {
  for (const CApplicationInfo* info : list) {
    if (info == nullptr) {
      continue;
    }
    xmlNode* node = XmlFields::AddElement(parent, "Application");
    XmlFields::SetAttrText(node, "Name", info->GetName());
    XmlFields::SetAttrText(node, "Path", info->GetPath());
    XmlFields::SetAttrText(node, "CustomIcon", info->GetCustomIcon());
    if (enable == EnableField::Stored) {
      XmlFields::SetAttrInt(node, "Enable", info->GetEnable());
    }
  }
}

bool IsListStorable(EnableField enable, const ApplicationInfoList& list) {
  if (list.size() > XmlText::kMaxListEntries) {
    return XmlFields::Reject("too many applications in one list");
  }
  for (const CApplicationInfo* info : list) {
    if (info == nullptr) {
      continue;
    }
    if (!XmlFields::IsStorableText(info->GetName()) || !XmlFields::IsStorableText(info->GetPath()) ||
        !XmlFields::IsStorableText(info->GetCustomIcon())) {
      return XmlFields::Reject("application text too long or with control characters");
    }
    // In Stored mode, Enable must be 0 or 1, the same range ReadList accepts.
    if (enable == EnableField::Stored && info->GetEnable() != 0 && info->GetEnable() != 1) {
      return XmlFields::Reject("application Enable " + std::to_string(info->GetEnable()));
    }
  }
  return true;
}

// A null replacement installs a new empty list, and passing own itself does nothing. Old entries
// that are not in the new list are deleted once each: old {A,B} replaced by {B,C} deletes A and
// keeps B. The old container is deleted last.
void ReplaceList(ApplicationInfoList*& own, ApplicationInfoList* replacement) {
  if (replacement == own && own != nullptr) {
    return;
  }
  ApplicationInfoList* previous = own;
  own = replacement != nullptr ? replacement : new ApplicationInfoList;
  if (previous == nullptr) {
    return;
  }
  // A caller may build the new list from some of the old entries; those stay alive.
  std::set<const CApplicationInfo*> kept(own->begin(), own->end());
  std::set<const CApplicationInfo*> deleted;
  for (CApplicationInfo* info : *previous) {
    if (info != nullptr && kept.count(info) == 0 && deleted.insert(info).second) {
      delete info;
    }
  }
  delete previous;
}

}  // namespace ApplicationXml
}  // namespace LibQELData
