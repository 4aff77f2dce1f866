#pragma once
// Detection of the seven agent command-line tools: each is looked up on the
// login shell's search path, and its marker directory and API-key variable
// say how it can sign in. Nothing is launched. Reads the environment and the
// file system only.

#include "process/DefaultShellPath.h"

#include <string>

namespace Quenlark {

// {"agents": [seven agent objects in table order]} as compact JSON, read from
// the given environment (PATH, HOME and the API-key variables).
std::string detectLocalAgents(const Environment &environment);

// The same with the child-process environment built from this process's.
std::string detectLocalAgents();

} // namespace Quenlark
