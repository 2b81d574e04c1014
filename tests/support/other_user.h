// Running a program as another user, the way the tests play a student or an administrator.
//
// The clone may sit in a home folder that only its owner can enter (/root is 0700 on Debian),
// so the other user can reach nothing in the build or source tree. What that user must reach
// is copied first into the tests' temporary folder, which lies outside the clone:
//
//   QelTest::RunCommand(QelTest::AsOtherUser("65534", {"HOME=" + home}, {STUDENT_SAVES, "x"}));
#pragma once

#include <map>
#include <string>
#include <vector>

namespace QelTest {

// A copy of the file or folder at path that every user may read (and run, for a program), made
// once per test process; the path itself when it lies outside the build and source trees.
std::string ReachableCopy(const std::string& path);

// The command line that runs argv as uid (its own group, no supplementary groups) with the given
// "NAME=value" settings added to the environment. argv[0] is made reachable; a program of the
// build tree then loads the staged libraries of the same build, since its own library path
// points into the build tree.
std::vector<std::string> AsOtherUser(const std::string& uid, const std::vector<std::string>& env,
                                     const std::vector<std::string>& argv);

// Settings for a program's environment that make it see the users and groups of folder/passwd
// and folder/group (nss_wrapper, preloaded), also in a sanitizer build. folder must be reachable
// for the user the program runs as (ReachableCopy).
std::map<std::string, std::string> NssWrapperEnv(const std::string& folder);

}  // namespace QelTest
