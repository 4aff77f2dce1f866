#pragma once
// Test-mode checks, read anew on every call (nothing cached); only the
// composition root reads them and hands its decision down:
// - isUITesting: started for user-interface tests ("--uitesting" argument or
//   QUENLARK_GUI_UITEST=1).
// - isRunningUnderTestRunner: hosted by a unit-test runner (GoogleTest under
//   CTest) or switched on with QUENLARK_UNIT_TEST; under it the terminal
//   library is not started, tmux sessions are not created and desktop
//   notifications are not sent.

#include <map>
#include <string>
#include <vector>

namespace Quenlark {

using ProcessEnvironment = std::map<std::string, std::string>;

bool isUITesting(const std::vector<std::string> &arguments, const ProcessEnvironment &environment);
bool isUITesting();

// Explicit form: true when the environment holds QUENLARK_UNIT_TEST or one of
// GoogleTest's variables (GTEST_FILTER, GTEST_OUTPUT, GTEST_SHARD_INDEX,
// GTEST_TOTAL_SHARDS), whatever the value; when the process name is "ctest" or
// ends with "Tests", "_tests" or "_test"; or when an argument starts with
// "--gtest_".
bool isRunningUnderTestRunner(const std::string &processName, const std::vector<std::string> &arguments,
                              const ProcessEnvironment &environment);
// Process form: the explicit form on this process, else whether the GoogleTest
// library is loaded into it.
bool isRunningUnderTestRunner();

// The running process's name (argv[0] without directories), arguments (argv[0]
// first) and environment.
std::string currentProcessName();
std::vector<std::string> currentProcessArguments();
ProcessEnvironment currentProcessEnvironment();

} // namespace Quenlark
