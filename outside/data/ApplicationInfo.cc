#include "ApplicationInfo.h"

#include <set>

namespace LibQELData {

void DeleteApplicationInfoList(ApplicationInfoList& list) {
  // The same entry may appear twice in a list that a caller edited; delete it once.
  std::set<CApplicationInfo*> deleted;
  for (CApplicationInfo* info : list) {
    if (info != nullptr && deleted.insert(info).second) {
      delete info;
    }
  }
  list.clear();
}

}  // namespace LibQELData
