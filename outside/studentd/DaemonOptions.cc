/*
 * Parses the daemon's command line with GOption into a DaemonOptions, fills defaults for the
 * strings not given and checks the numeric ranges. Integer options are written straight into
 * options, so their struct defaults stand when absent; string options land in temporaries that are
 * copied and then freed.
 */
#include "DaemonOptions.h"

#include <glib.h>

#include <cstdio>

#include "LibQELDataCommon.h"
#include "QELTrace.h"

namespace StudentDaemon {

namespace {

// Inclusive bounds; on failure prints the allowed range under the option's name, so --max-failures
// 0 is refused against 1 to 1000.
bool InRange(int value, int low, int high, const char* name) {
  if (value >= low && value <= high) {
    return true;
  }
  std::fprintf(stderr, "qel-studentd: --%s must lie between %d and %d\n", name, low, high);
  return false;
}

}  // namespace

bool ParseDaemonOptions(int argc, char** argv, DaemonOptions& options) {
  QEL_TRACE();
  gchar* configDir = nullptr;
  gchar* teacherList = nullptr;
  gchar* teacherCa = nullptr;
  gchar* pamService = nullptr;
  gchar* pamConfigDir = nullptr;
  gchar* adminGroup = nullptr;
  gchar* securityLog = nullptr;
  gchar* polkitRulesDir = nullptr;
  // The array ends with an all-null entry, as GOption requires; G_OPTION_ARG_FILENAME keeps paths
  // in the file system's encoding.
  GOptionEntry entries[] = {
      {"config-dir", 'c', 0, G_OPTION_ARG_FILENAME, &configDir,
       "Settings folder (default " QEL_ROOT "/etc/QEL/)", "DIR"},
      {"teacher-list", 't', 0, G_OPTION_ARG_FILENAME, &teacherList,
       "Teacher list file (default CONFIG-DIR/TeacherInfo.xml)", "FILE"},
      {"teacher-ca", 0, 0, G_OPTION_ARG_FILENAME, &teacherCa,
       "The school's authority for teachers' certificates (default CONFIG-DIR/TeacherCA.pem)",
       "FILE"},
      {"pam-service", 0, 0, G_OPTION_ARG_STRING, &pamService,
       "PAM service of the password check (default qel-studentd)", "NAME"},
      {"pam-config-dir", 0, 0, G_OPTION_ARG_FILENAME, &pamConfigDir,
       "PAM configuration folder instead of the system's (for tests)", "DIR"},
      {"admin-group", 0, 0, G_OPTION_ARG_STRING, &adminGroup,
       "Group whose members may authenticate as administrators (default admin)", "GROUP"},
      {"security-log", 0, 0, G_OPTION_ARG_FILENAME, &securityLog,
       "File of refusals and password checks (default " QEL_ROOT
       "/var/log/QEL/qel-studentd.security.log)", "FILE"},
      {"polkit-rules-dir", 0, 0, G_OPTION_ARG_FILENAME, &polkitRulesDir,
       "polkit's rules folder, for the USB storage rule (default " QEL_ROOT
       "/etc/polkit-1/rules.d/)", "DIR"},
      {"fail-delay-ms", 0, 0, G_OPTION_ARG_INT, &options.failDelayMs,
       "Delay of the answer after a wrong password (default 2000)", "MS"},
      {"max-failures", 0, 0, G_OPTION_ARG_INT, &options.maxFailures,
       "Failed password checks of a program before its lockout, and of a user before the "
       "user's checks wait (default 5)", "N"},
      {"lockout-seconds", 0, 0, G_OPTION_ARG_INT, &options.lockoutSeconds,
       "Length of both after the last failure (default 300)", "S"},
      {"slow-seconds", 0, 0, G_OPTION_ARG_INT, &options.slowSeconds,
       "Wait before each password check of a user with too many failures (default 5)", "S"},
      {"lock-check-seconds", 0, 0, G_OPTION_ARG_INT, &options.lockCheckSeconds,
       "How often the schedule's lock state is checked (default 30)", "S"},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  // The text given here follows the program name in the --help usage line.
  GOptionContext* context = g_option_context_new("- the student daemon");
  g_option_context_add_main_entries(context, entries, nullptr);
  GError* error = nullptr;
  // On success the parsed options are removed from argc and argv, leaving the program name and any
  // stray arguments.
  bool ok = g_option_context_parse(context, &argc, &argv, &error);
  g_option_context_free(context);
  if (!ok) {
    std::fprintf(stderr, "qel-studentd: %s\n", error->message);
    g_error_free(error);
  }
  // Anything after argv[0] is a positional argument, and the daemon takes none; only the first one
  // is reported.
  if (ok && argc > 1) {
    std::fprintf(stderr, "qel-studentd: unexpected argument '%s'\n", argv[1]);
    ok = false;
  }
  // The string fields are filled even after a failed parse; callers go by the returned flag.
  options.configDir = configDir != nullptr ? configDir : LibQELData::CONFIG_FILE_DIR;
  // Ensures the trailing '/' the joins below need: --config-dir /srv/qel becomes /srv/qel/, which
  // gives /srv/qel/TeacherCA.pem.
  if (options.configDir.empty() || options.configDir.back() != '/') {
    options.configDir += '/';
  }
  options.teacherList =
      teacherList != nullptr ? teacherList : options.configDir + LibQELData::TEACHER_INFO;
  options.teacherCa = teacherCa != nullptr ? teacherCa : options.configDir + "TeacherCA.pem";
  // Strings not given keep the struct's defaults; pamService, for example, stays qel-studentd.
  if (pamService != nullptr) {
    options.pamService = pamService;
  }
  if (pamConfigDir != nullptr) {
    options.pamConfigDir = pamConfigDir;
  }
  if (adminGroup != nullptr) {
    options.adminGroup = adminGroup;
  }
  if (securityLog != nullptr) {
    options.securityLog = securityLog;
  }
  g_free(securityLog);
  options.polkitRulesDir =
      polkitRulesDir != nullptr ? polkitRulesDir : QEL_ROOT "/etc/polkit-1/rules.d/";
  if (options.polkitRulesDir.back() != '/') {
    options.polkitRulesDir += '/';
  }
  g_free(configDir);
  g_free(teacherList);
  g_free(teacherCa);
  g_free(pamService);
  g_free(pamConfigDir);
  g_free(adminGroup);
  g_free(polkitRulesDir);
  // Runs only after a good parse and stops at the first value out of range, so at most one range
  // error is printed; lockoutSeconds and slowSeconds may be 0, while maxFailures and
  // lockCheckSeconds must be at least 1.
  ok = ok && InRange(options.failDelayMs, 0, 60000, "fail-delay-ms") &&
       InRange(options.maxFailures, 1, 1000, "max-failures") &&
       InRange(options.lockoutSeconds, 0, 86400, "lockout-seconds") &&
       InRange(options.slowSeconds, 0, 60, "slow-seconds") &&
       InRange(options.lockCheckSeconds, 1, 3600, "lock-check-seconds");
  return ok;
}

}  // namespace StudentDaemon
