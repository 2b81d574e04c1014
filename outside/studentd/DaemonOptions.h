// The daemon's command line.
#pragma once

#include <string>

namespace StudentDaemon {

struct DaemonOptions {
  std::string configDir;       // settings folder, with a trailing '/'
  std::string teacherList;     // teacher list file (default: configDir + TeacherInfo.xml)
  std::string pamService = "qel-studentd";
  std::string pamConfigDir;    // empty: the system's PAM configuration
  std::string adminGroup = "admin";
  int failDelayMs = 2000;      // answer delay after a wrong password
  int maxFailures = 5;         // failed checks before a user is locked out
  int lockoutSeconds = 300;    // how long the lockout lasts after the last failure
  int lockCheckSeconds = 30;   // how often the schedule's lock state is checked
};

// Fills options from argv; false (after printing the reason to stderr) on a bad command line.
// --help prints the options and ends the process.
bool ParseDaemonOptions(int argc, char** argv, DaemonOptions& options);

}  // namespace StudentDaemon
