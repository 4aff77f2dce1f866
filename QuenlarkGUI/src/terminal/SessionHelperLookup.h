#pragma once
// Where the session helpers (quenlark-session-daemon, quenlark-session-connect)
// are: beside the application's executable (an install), the environment
// variable naming it, "../bin" from the executable's directory (the build
// tree's bin/), then each directory of the child environment's PATH. A
// candidate counts only as an absolute regular file that this user may run
// and that neither its group nor others may write. No compile-time path, no
// upward search. Any thread.

#include <optional>
#include <string>

namespace Quenlark {

struct SessionHelperSearch {
    std::string executableDirectory;            // the application's executable's directory
    std::optional<std::string> environmentPath; // the variable's value
    std::optional<std::string> path;            // the PATH to search last
};

bool isTrustedExecutable(const std::string &path);

std::optional<std::string> locateSessionExecutable(const std::string &name, const SessionHelperSearch &search);

// The search of this process: its executable's directory, the variable from
// the process environment, and the child environment's PATH.
std::optional<std::string> locateSessionExecutable(const std::string &name, const std::string &environmentVariable);

} // namespace Quenlark
