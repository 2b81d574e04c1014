// <Lumadeck><Category Name="…" CategoryIcon="…">
//   <Application Name="…" Path="…" CustomIcon="…" Enable="1"/>…</Category>…</Lumadeck>
#include "LumadeckData.h"

#include <memory>

#include "ApplicationXml.h"
#include "LibQELDataCommon.h"
#include "XmlFields.h"
#include "XmlText.h"

namespace LibQELData {

// Each category owns its application list and every entry in it.
CCategory::CCategory() : m_pApplicationInfoList(new ApplicationInfoList) {}

CCategory::~CCategory() {
  DeleteApplicationInfoList(*m_pApplicationInfoList);
  delete m_pApplicationInfoList;
}

// Entries that the new list also holds are kept; the rest of the old list is deleted.
void CCategory::SetPApplicationInfoList(ApplicationInfoList* list) {
  ApplicationXml::ReplaceList(m_pApplicationInfoList, list);
}

CLumadeckData::CLumadeckData() : m_pCategoryInfoList(new CategoryList) {}

CLumadeckData::~CLumadeckData() {
  // Clear deletes every category, and each category's destructor deletes its applications, before
  // the vector itself is freed.
  Clear();
  delete m_pCategoryInfoList;
}

void CLumadeckData::Clear() {
  // The list itself stays: callers keep its address across loads.
  for (CCategory* category : *m_pCategoryInfoList) {
    delete category;
  }
  m_pCategoryInfoList->clear();
}

const char* CLumadeckData::RootName() const {
  return "Lumadeck";
}

int CLumadeckData::ReadXml(_xmlNode* root) {
  // Each category is built aside and appended only after its name, optional icon and every
  // application have been read. On failure the unique_ptr frees the category and the load fails.
  bool ok = XmlFields::ForEachChild(root, "Category", [this](xmlNode* node) {
    auto category = std::make_unique<CCategory>();
    std::string name;
    std::string icon;
    if (!XmlFields::ReadAttrText(node, "Name", true, name) ||
        !XmlFields::ReadAttrText(node, "CategoryIcon", false, icon) ||
        !ApplicationXml::ReadList(node, ApplicationXml::EnableField::Stored,
                                  *category->GetPApplicationInfoList())) {
      return false;
    }
    category->SetName(name);
    category->SetCategoryIcon(icon);
    m_pCategoryInfoList->push_back(category.release());
    return true;
  });
  return ok ? LIBQELDATA_SUCCESS : LIBQELDATA_INVALID_ARGS;
}

void CLumadeckData::WriteXml(_xmlNode* root) const {
  for (CCategory* category : *m_pCategoryInfoList) {
    if (category == nullptr) {
      continue;
    }
    xmlNode* node = XmlFields::AddElement(root, "Category");
    XmlFields::SetAttrText(node, "Name", category->GetName());
    XmlFields::SetAttrText(node, "CategoryIcon", category->GetCategoryIcon());
    // Categories store the Enable attribute, unlike favorites.
    ApplicationXml::WriteList(node, ApplicationXml::EnableField::Stored,
                              *category->GetPApplicationInfoList());
  }
}

int CLumadeckData::CheckContent() const {
  // Reject is reached only when the bound fails. Once ok is false the loop skips the remaining
  // categories, so only the first problem is reported.
  bool ok = m_pCategoryInfoList->size() <= XmlText::kMaxListEntries ||
            XmlFields::Reject("too many categories");
  for (CCategory* category : *m_pCategoryInfoList) {
    if (!ok || category == nullptr) {
      continue;
    }
    ok = (XmlFields::IsStorableText(category->GetName()) &&
          XmlFields::IsStorableText(category->GetCategoryIcon())) ||
         XmlFields::Reject("category name or icon too long or with control characters");
    // Applications are checked only when the category's name and icon passed.
    ok = ok && ApplicationXml::IsListStorable(ApplicationXml::EnableField::Stored,
                                              *category->GetPApplicationInfoList());
  }
  return ok ? LIBQELDATA_SUCCESS : LIBQELDATA_INVALID_ARGS;
}

}  // namespace LibQELData
