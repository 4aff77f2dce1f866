#pragma once
// Finding a command line's program along the login-shell PATH, the way
// `/usr/bin/env` finds it (execvp's search), so the runner can spawn it
// directly. Results are cached per PATH and program; any thread.

#include <string>

namespace Quenlark {

// The absolute path of the first PATH entry holding an executable regular
// file named `program`, or empty when none does (the caller then takes the
// `/usr/bin/env` road, whose error text the user sees). A `program` with a
// slash is not searched for: empty.
std::string findProgramOnPath(const std::string &program, const std::string &path);

// Drops a cached result that no longer holds (the program moved or went).
void forgetProgramOnPath(const std::string &program, const std::string &path);

} // namespace Quenlark
