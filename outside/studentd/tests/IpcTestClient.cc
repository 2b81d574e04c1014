// qel-ipc-test-client: a program that uses libqel.so as the suite's programs do, driven by its
// arguments, so tests can run it as another user or in another process.
//
//   qel-ipc-test-client COMMAND... where each command is one of
//     verify USER PASSWORD        VerifyUserPassword
//     save METHOD FILE            SaveStudentInfo, SaveLocalTabNavPolicy, ... with FILE's text
//     post CODE TEXT              PostMessage
//     newhandle                   release the handle and continue on a new one
//   and prints one line "NAME RETURN RESULT" per command.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "IPCStudentAPI.h"

namespace {

using IPCAPI::IPCStudentAPI;

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int Save(IPCStudentAPI* api, const std::string& method, const std::string& xml, int& result) {
  if (method == "SaveStudentInfo") return api->SaveStudentInfo(xml, result);
  if (method == "SaveLocalTabNavPolicy") return api->SaveLocalTabNavPolicy(xml, result);
  if (method == "SaveLocalSchedulePolicy") return api->SaveLocalSchedulePolicy(xml, result);
  if (method == "HardWareControl") return api->HardWareControl(xml, result);
  return -100;
}

}  // namespace

int main(int argc, char** argv) {
  IPCStudentAPI* api = nullptr;
  if (IPCAPI::InitializeQELLibrary(1, &api) != 0 || api == nullptr) {
    std::printf("init failed\n");
    return 1;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string command = argv[i];
    int ret = -100;
    int result = -100;
    if (command == "verify" && i + 2 < argc) {
      ret = api->VerifyUserPassword(argv[i + 1], argv[i + 2], result);
      i += 2;
    } else if (command == "save" && i + 2 < argc) {
      ret = Save(api, argv[i + 1], ReadAll(argv[i + 2]), result);
      i += 2;
    } else if (command == "post" && i + 2 < argc) {
      ret = api->PostMessage(std::stoi(argv[i + 1]), argv[i + 2]);
      result = ret;
      i += 2;
    } else if (command == "newhandle") {
      IPCAPI::UninitializeQELLibrary(api);
      api = nullptr;
      ret = IPCAPI::InitializeQELLibrary(1, &api);
      result = ret;
    } else {
      std::printf("bad command %s\n", command.c_str());
      status = 2;
      break;
    }
    std::printf("%s %d %d\n", command.c_str(), ret, result);
    std::fflush(stdout);
  }
  IPCAPI::UninitializeQELLibrary(api);
  return status;
}
