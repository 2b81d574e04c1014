// Everything the programs use of the data library.
#pragma once

#include "ApplicationInfo.h"
#include "FavoriteData.h"
#include "LockScheduleData.h"
#include "LumadeckData.h"
#include "QELDataProvider.h"
#include "QELDataTools.h"
#include "QELLog.h"
#include "QELSystemSettingData.h"
#include "QELThemeData.h"
#include "StudentInfoData.h"
