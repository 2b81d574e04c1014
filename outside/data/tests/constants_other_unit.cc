// A second translation unit, to show that each unit holds its own copies of the constants.
#include "LibQELDataCommon.h"

const std::string* OtherUnitConfigFileDir() { return &LibQELData::CONFIG_FILE_DIR; }
const std::string* OtherUnitDefaultIcon() { return &LibQELData::QEL_IMAGE_APP_DEFAULT_ICON; }
