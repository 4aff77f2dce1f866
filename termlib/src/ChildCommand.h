// ChildCommand: what a surface's child runs and with which environment.
// A command line runs through "/bin/sh -c"; without one the user's login
// shell runs with "-l" (the password database's shell, else /bin/bash, else
// /bin/sh). TERM=xterm-256color and COLORTERM=truecolor are always set.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qlt {

struct ChildSpec {
    std::vector<std::string> argv; // argv[0] is an absolute path
    std::vector<std::string> env;  // "KEY=value"
    std::string workingDirectory;  // empty keeps the process's
    std::string home;              // fallback when the directory cannot be entered
};

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// The user's shell: password database entry, else /bin/bash, else /bin/sh.
std::string defaultShell();

// `baseEnv` is normally the process environment ("KEY=value" entries).
ChildSpec buildChildSpec(const std::string *command, const std::string &workingDirectory, const EnvVars &extraEnv,
                         const std::vector<std::string> &baseEnv);

std::vector<std::string> processEnvironment();

} // namespace qlt
