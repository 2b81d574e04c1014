// Who owns which list: SetPApplicationInfoList takes a list over and frees the one it replaces,
// SetPAutomaticLockTimeList copies. Leaks and double frees show in the sanitizer build.
#include <gtest/gtest.h>

#include "settings_samples.h"

using namespace LibQELData;

namespace {

TEST(ApplicationLists, TakeOverFreesThePreviousListButNotReusedEntries) {
  CFavoriteData favorites;
  CCategory category;
  for (ApplicationInfoList* own :
       {favorites.GetPApplicationInfoList(), category.GetPApplicationInfoList()}) {
    own->push_back(DataTest::NewApplication("kept", "/k", 1));
    own->push_back(DataTest::NewApplication("dropped", "/d", 1));
  }
  auto replace = [&](int which, ApplicationInfoList* list) {
    if (which == 0) {
      favorites.SetPApplicationInfoList(list);
    } else {
      category.SetPApplicationInfoList(list);
    }
  };
  auto current = [&](int which) {
    return which == 0 ? favorites.GetPApplicationInfoList() : category.GetPApplicationInfoList();
  };
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "favorites" : "category");
    CApplicationInfo* kept = current(which)->front();
    auto* list = new ApplicationInfoList{kept, DataTest::NewApplication("new", "/n", 0)};
    replace(which, list);
    EXPECT_EQ(list, current(which));
    EXPECT_EQ("kept", current(which)->front()->GetName());  // still alive
    replace(which, current(which));                         // same list again: no change
    EXPECT_EQ(2u, current(which)->size());
    replace(which, new ApplicationInfoList);                // what the editor's Clear does
    EXPECT_TRUE(current(which)->empty());
    replace(which, nullptr);                                // never left without a list
    ASSERT_NE(nullptr, current(which));
    EXPECT_TRUE(current(which)->empty());
  }
}

TEST(LockSections, SetCopiesTheCallersSections) {
  CLockScheduleData schedule;
  LockTimeSectionList mine{new CLockTimeSection};
  mine.front()->SetDayOfWeek(2);
  mine.front()->SetStartTime(60);
  mine.front()->SetEndTime(120);
  schedule.SetPAutomaticLockTimeList(&mine);
  mine.front()->SetDayOfWeek(4);
  delete mine.front();

  ASSERT_EQ(1u, schedule.GetPAutomaticLockTimeList()->size());
  EXPECT_EQ(2, schedule.GetPAutomaticLockTimeList()->front()->GetDayOfWeek());
  schedule.SetPAutomaticLockTimeList(schedule.GetPAutomaticLockTimeList());  // itself: no change
  EXPECT_EQ(1u, schedule.GetPAutomaticLockTimeList()->size());
  schedule.SetPAutomaticLockTimeList(nullptr);
  EXPECT_TRUE(schedule.GetPAutomaticLockTimeList()->empty());
}

TEST(SettingsMemory, RepeatedLoadsAndSavesFreeEverything) {
  // Run under the sanitizer build with detect_leaks=1 to see a leak here.
  std::string xml;
  ASSERT_EQ(0, DataTest::SampleLumadeck(4, 20, "m")->Save2String(xml));
  CLumadeckData shell;
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(0, shell.LoadFromString(xml));
    ASSERT_NE(0, shell.LoadFromString("<Lumadeck><Category/></Lumadeck>"));
  }
  EXPECT_TRUE(shell.GetPCategoryInfoList()->empty());
}

}  // namespace
