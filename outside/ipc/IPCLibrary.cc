// Entry points of libqel.so.
#include "IPCStudentAPI.h"
#include "IPCStudentClient.h"
#include "QELLog.h"
#include "QELTrace.h"

namespace IPCAPI {

int InitializeQELLibrary(int kind, IPCAPIBase** handle) {
  QEL_TRACE();
  if (handle == nullptr) {
    return -1;
  }
  *handle = nullptr;
  // Every program asks for the student API (kind 1); there is no other kind.
  if (kind != 1) {
    LibQELData::CQELLog::WriteLine("libqel: unknown handle kind " + std::to_string(kind),
                                   LibQELData::QEL_LOG_FAILURE, "", false);
  }
  IPCStudentClient* client = IPCStudentClient::Create();
  if (client == nullptr) {
    return -1;
  }
  *handle = client;
  return 0;
}

int InitializeQELLibrary(int kind, IPCStudentAPI** handle) {
  QEL_TRACE();
  if (handle == nullptr) {
    return -1;
  }
  IPCAPIBase* base = nullptr;
  int ret = InitializeQELLibrary(kind, &base);
  *handle = static_cast<IPCStudentAPI*>(base);
  return ret;
}

void UninitializeQELLibrary(IPCAPIBase* handle) {
  QEL_TRACE();
  delete handle;
}

}  // namespace IPCAPI
