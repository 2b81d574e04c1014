// The <Application Name Path CustomIcon [Enable]/> element shared by the shell's categories and
// the favorites, and the list hand-over both classes offer.
#pragma once

#include <libxml/tree.h>

#include "ApplicationInfo.h"

namespace LibQELData {
namespace ApplicationXml {

// Whether the Enable attribute belongs to the file: the shell's categories store it, the
// favorites do not (a loaded favorite always has Enable 0).
enum class EnableField { Stored, NotStored };

// Reads every <Application> child of parent into list (appended). False on any bad entry.
bool ReadList(xmlNode* parent, EnableField enable, ApplicationInfoList& list);
void WriteList(xmlNode* parent, EnableField enable, const ApplicationInfoList& list);
bool IsListStorable(EnableField enable, const ApplicationInfoList& list);

// own takes over replacement (a null replacement becomes a new empty list). The previous list is
// deleted with every entry that the replacement does not also hold.
void ReplaceList(ApplicationInfoList*& own, ApplicationInfoList* replacement);

}  // namespace ApplicationXml
}  // namespace LibQELData
