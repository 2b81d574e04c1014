// The daemon's command line.
#pragma once

#include <string>

namespace StudentDaemon {

struct DaemonOptions {
  std::string configDir;       // settings folder, with a trailing '/'
  std::string teacherList;     // teacher list file (default: configDir + TeacherInfo.xml)
  std::string teacherCa;       // the school's authority (default: configDir + TeacherCA.pem)
  std::string pamService = "qel-studentd";
  std::string pamConfigDir;    // empty: the system's PAM configuration
  std::string adminGroup = "admin";
  std::string securityLog;     // empty: SecurityLog's default
  std::string polkitRulesDir;  // where the USB storage rule goes, with a trailing '/'
  int failDelayMs = 2000;      // answer delay after a wrong password
  int maxFailures = 5;         // failed checks of one program before its lockout, of one user
                               // before the user's checks are slowed
  int lockoutSeconds = 300;    // how long both last after the last failure
  int slowSeconds = 5;         // the wait before each check of a slowed user
  int lockCheckSeconds = 30;   // how often the schedule's lock state is checked
};

// Fills options from argv; false (after printing the reason to stderr) on a bad command line.
// --help prints the options and ends the process.
bool ParseDaemonOptions(int argc, char** argv, DaemonOptions& options);

}  // namespace StudentDaemon
