/*
 * Builds one filled object for each settings class and turns any settings object into comparable
 * text. Describe chooses the class by dynamic_cast and prints each field through its getters, one
 * per line, with list entries indented beneath. The samples mix in kAwkward text, empty icons,
 * spaces in paths and edge times, so a round trip also checks escaping, empty values and
 * boundaries.
 */
#include "settings_samples.h"

#include <sstream>

using namespace LibQELData;

namespace DataTest {

// Text that the XML layer must escape and keep exactly.
static const char kAwkward[] = "José Müller <&> \"q\" 'a' #1";

std::unique_ptr<CStudentInfoData> SampleStudentInfo() {
  auto data = std::make_unique<CStudentInfoData>();
  data->SetStudentID("S-2024/17");
  data->SetStudentName(kAwkward);
  return data;
}

// Each table row is {day, start minute, end minute}. The rows give 480-570 (8:00 to 9:30), a
// one-minute section 0-1, and the day's last minute, 1439-1440.
std::unique_ptr<CLockScheduleData> SampleLockSchedule() {
  auto data = std::make_unique<CLockScheduleData>();
  data->SetAutoLock(1);
  data->SetLockStatus(LOCK_STATUS_UNLOCKED);
  data->SetManualLock(0);
  data->SetManualLockOption(3);
  LockTimeSectionList sections;
  const int table[][3] = {{1, 8 * 60, 9 * 60 + 30}, {5, 0, 1}, {0, 23 * 60 + 59, 24 * 60}};
  for (const auto& row : table) {
    auto* section = new CLockTimeSection;
    section->SetDayOfWeek(row[0]);
    section->SetStartTime(row[1]);
    section->SetEndTime(row[2]);
    sections.push_back(section);
  }
  data->SetPAutomaticLockTimeList(&sections);
  for (CLockTimeSection* section : sections) {
    delete section;
  }
  return data;
}

// An empty path gives an empty icon. Otherwise the icon path is built from the name, so "Clock"
// gives "/etc/QEL/image/Clock icon.png", with a space in it. The object is allocated with new.
CApplicationInfo* NewApplication(const std::string& name, const std::string& path, int enable) {
  auto* info = new CApplicationInfo;
  info->SetName(name);
  info->SetPath(path);
  info->SetCustomIcon(path.empty() ? "" : "/etc/QEL/image/" + name + " icon.png");
  info->SetEnable(enable);
  return info;
}

// Category 0 is named kAwkward and category 1 has an empty icon. Apps are named "<tag> app c.a"
// with path "/usr/bin/<tag><a>". Every third app (a = 2, 5, ...) is disabled, so (3, 4, "rt")
// gives enable 1,1,0,1 in each category.
std::unique_ptr<CLumadeckData> SampleLumadeck(int categories, int appsPerCategory,
                                              const std::string& tag) {
  auto data = std::make_unique<CLumadeckData>();
  for (int c = 0; c < categories; ++c) {
    auto* category = new CCategory;
    category->SetName(c == 0 ? std::string(kAwkward) : "Category " + std::to_string(c));
    category->SetCategoryIcon(c == 1 ? "" : "/etc/QEL/image/category_" + std::to_string(c) + ".png");
    for (int a = 0; a < appsPerCategory; ++a) {
      category->GetPApplicationInfoList()->push_back(
          NewApplication(tag + " app " + std::to_string(c) + "." + std::to_string(a),
                         "/usr/bin/" + tag + std::to_string(a), a % 3 == 2 ? 0 : 1));
    }
    data->GetPCategoryInfoList()->push_back(category);
  }
  return data;
}

// Every entry is 0 because favorites always load disabled, as SettingsLayout shows. A 1 here would
// not survive the round trip.
std::unique_ptr<CFavoriteData> SampleFavorites() {
  auto data = std::make_unique<CFavoriteData>();
  data->GetPApplicationInfoList()->push_back(NewApplication("Terminal", "/usr/bin/xterm", 0));
  data->GetPApplicationInfoList()->push_back(NewApplication(kAwkward, "/opt/my tools/run", 0));
  data->GetPApplicationInfoList()->push_back(NewApplication("Clock", "/usr/bin/xclock", 0));
  return data;
}

// Of the three themes, only the second, kAwkward, is marked current. The image path and font name
// contain spaces.
std::unique_ptr<CQELThemeData> SampleTheme() {
  auto data = std::make_unique<CQELThemeData>();
  data->SetImagePath("/etc/QEL/theme/Blue/Others/my background.png");
  data->SetFontName("DejaVu Sans Bold");
  data->SetFontSize(14);
  const char* names[] = {"Blue", kAwkward, "Green"};
  for (int i = 0; i < 3; ++i) {
    auto* theme = new CTheme;
    theme->SetThemeName(names[i]);
    theme->SetIsCurrentTheme(i == 1 ? 1 : 0);
    data->GetPThemeList()->push_back(theme);
  }
  return data;
}

std::unique_ptr<CQELSystemSettingData> SampleSystemSetting() {
  auto data = std::make_unique<CQELSystemSettingData>();
  data->SetUSBStorageenabled(1);
  return data;
}

namespace {

// One line per application, indented two spaces so it nests under its category line.
void DescribeApps(std::ostream& out, ApplicationInfoList& list) {
  for (CApplicationInfo* info : list) {
    out << "  app name=" << info->GetName() << " path=" << info->GetPath()
        << " icon=" << info->GetCustomIcon() << " enable=" << info->GetEnable() << "\n";
  }
}

}  // namespace

// The fallback line is identical for every object it meets. Two objects of an unlisted class
// therefore always compare equal.
std::string Describe(CQELDataProvider& data) {
  std::ostringstream out;
  if (auto* d = dynamic_cast<CStudentInfoData*>(&data)) {
    out << "id=" << d->GetStudentID() << "\nname=" << d->GetStudentName() << "\n";
  } else if (auto* d = dynamic_cast<CLockScheduleData*>(&data)) {
    out << "auto=" << d->GetAutoLock() << " status=" << d->GetLockStatus()
        << " manual=" << d->GetManualLock() << " option=" << d->GetManualLockOption() << "\n";
    for (CLockTimeSection* s : *d->GetPAutomaticLockTimeList()) {
      out << "  section " << s->GetDayOfWeek() << " " << s->GetStartTime() << "-"
          << s->GetEndTime() << "\n";
    }
  } else if (auto* d = dynamic_cast<CLumadeckData*>(&data)) {
    for (CCategory* c : *d->GetPCategoryInfoList()) {
      out << "category name=" << c->GetName() << " icon=" << c->GetCategoryIcon() << "\n";
      DescribeApps(out, *c->GetPApplicationInfoList());
    }
  } else if (auto* d = dynamic_cast<CFavoriteData*>(&data)) {
    DescribeApps(out, *d->GetPApplicationInfoList());
  } else if (auto* d = dynamic_cast<CQELThemeData*>(&data)) {
    out << "image=" << d->GetImagePath() << "\nfont=" << d->GetFontName() << " "
        << d->GetFontSize() << "\n";
    for (CTheme* t : *d->GetPThemeList()) {
      out << "  theme " << t->GetThemeName() << " current=" << t->GetIsCurrentTheme() << "\n";
    }
  } else if (auto* d = dynamic_cast<CQELSystemSettingData*>(&data)) {
    out << "usb=" << d->GetUSBStorageenabled() << "\n";
  } else {
    out << "unknown settings class\n";
  }
  return out.str();
}

}  // namespace DataTest
