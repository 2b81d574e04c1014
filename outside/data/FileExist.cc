/*
 * Returns 1 when the path is non-empty and exists, otherwise 0.
 */
#include <glib.h>

#include "QELDataTools.h"

namespace LibQELData {

int CQELDataTools::FileExist(std::string path) {
  return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_EXISTS) ? 1 : 0;
}

}  // namespace LibQELData
