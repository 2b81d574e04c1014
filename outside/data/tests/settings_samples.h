// Filled settings objects for the tests, and a field-by-field description of any settings object
// (through its getters only) so that two objects can be compared.
#pragma once

#include <memory>
#include <string>

#include "LibQELData.h"

namespace DataTest {

std::unique_ptr<LibQELData::CStudentInfoData> SampleStudentInfo();
std::unique_ptr<LibQELData::CLockScheduleData> SampleLockSchedule();
// categories x appsPerCategory applications; tag goes into every name.
std::unique_ptr<LibQELData::CLumadeckData> SampleLumadeck(int categories, int appsPerCategory,
                                                          const std::string& tag);
std::unique_ptr<LibQELData::CFavoriteData> SampleFavorites();
std::unique_ptr<LibQELData::CQELThemeData> SampleTheme();
std::unique_ptr<LibQELData::CQELSystemSettingData> SampleSystemSetting();

LibQELData::CApplicationInfo* NewApplication(const std::string& name, const std::string& path,
                                             int enable);

// Every field of the object, one per line, read through the public getters.
std::string Describe(LibQELData::CQELDataProvider& data);

}  // namespace DataTest
