// The sample Lumadeck.xml offers what an administrator would start from: every program outside
// the suite is installed (scripts/deps) and found by the program search, and its icon loads.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <set>

#include "LibQELDataCommon.h"
#include "LumadeckData.h"
#include "ProgramCatalog.h"

namespace {

TEST(SampleShellSettings, EveryProgramIsFoundBySearchAndItsIconLoads) {
  std::set<std::string> found;
  for (const LibQELGUI::FoundProgram& program : LibQELGUI::ListInstalledPrograms()) {
    found.insert(program.command);
  }
  LibQELData::CLumadeckData sample;
  ASSERT_EQ(0, sample.LoadFromFile(std::string(SETTINGS_DIR) + LibQELData::LUMADECK));
  int programs = 0;
  for (LibQELData::CCategory* category : *sample.GetPCategoryInfoList()) {
    for (LibQELData::CApplicationInfo* app : *category->GetPApplicationInfoList()) {
      if (app->GetPath().rfind(LibQELData::QEL_BIN_PATH, 0) == 0) {
        continue;  // the suite's own
      }
      SCOPED_TRACE(category->GetName() + " / " + app->GetName());
      ++programs;
      EXPECT_EQ(1u, found.count(app->GetPath())) << app->GetPath();
      GdkPixbuf* icon = gdk_pixbuf_new_from_file(app->GetCustomIcon().c_str(), nullptr);
      EXPECT_NE(nullptr, icon) << app->GetCustomIcon();
      if (icon != nullptr) {
        g_object_unref(icon);
      }
    }
  }
  EXPECT_GE(programs, 4);
}

}  // namespace
