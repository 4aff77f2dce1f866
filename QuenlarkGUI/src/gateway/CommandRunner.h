#pragma once
// The command runner: runs one command line of the command table (no shell;
// the program found along the login-shell PATH) in the workspace directory
// with the login-shell environment and hands back its standard output. Blocks
// the calling thread until the child exits; called from the gateway's thread
// pool.

#include "gateway/QuenlarkError.h"
#include "process/ChildProcess.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// The complete standard output, or a cli error: "empty command", "<tool>
// failed to launch: ...", the trimmed standard error of a failed run, or
// "<tool> exited with status N" when that is blank. `standardInput` is fed
// to the tool (without it the tool shares our standard input). A tool that
// ran and exited with a status other than 0 leaves it in `exitStatus`.
std::expected<std::string, QuenlarkError>
runLocalCLIProcess(const std::vector<std::string> &argv, const std::string &cwd,
                   const std::optional<std::string> &standardInput = std::nullopt, int *exitStatus = nullptr);

// The options of a command line run in `cwd` with the login-shell environment
// (shared by the runner and the runtime's streams): its program spawned
// directly where the login-shell PATH holds it (found as "/usr/bin/env" would
// find it, cached per PATH), else through "/usr/bin/env", which then reports
// the missing program as it always did. The argv the tool sees is the same
// either way.
ChildProcess::Options localCLIProcessOptions(const std::vector<std::string> &argv, const std::string &cwd);

// Starts those options; when a program spawned directly fails to start (it
// went since it was found), starts the command line through "/usr/bin/env".
std::optional<int> startLocalCLIProcess(ChildProcess::Options &options, ChildProcess &child);

// The cli error of a command line that ended badly: its trimmed standard
// error, else "<tool> exited with status N".
QuenlarkError localCLIFailure(const std::string &tool, const std::string &standardError, int status);

} // namespace Quenlark
