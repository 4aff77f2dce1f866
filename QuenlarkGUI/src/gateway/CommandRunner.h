#pragma once
// The command runner: runs one command line of the command table (no shell;
// the program found along the login-shell PATH) in the workspace directory
// with the login-shell environment and hands back its standard output. Blocks
// the calling thread until the child exits; called from the gateway's thread
// pool.

#include "gateway/CallError.h"
#include "gateway/QuenlarkError.h"
#include "process/ChildProcess.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// How long an engine call may take and how much it may answer (the limits of
// its method's row in the command table); every reply read whole has a byte cap.
struct EngineCallLimits {
    std::chrono::milliseconds timeout{0}; // 0: no deadline
    std::size_t maxReplyBytes = 0;        // 0: no cap
    const CancelToken *cancel = nullptr;
    // False for launches and writes: they run to their end (or deadline) even
    // when the screen that asked is gone.
    bool cancellable = true;
    // A reply past the cap keeps its first bytes in the error (SQL results,
    // shown up to the cap).
    bool keepsPartialReply = false;
};

// The limits of the method's row in the command table (those of launches and
// writes for a method without one), its deadline scaled as below.
EngineCallLimits engineCallLimits(std::string_view method);

// Scales every method's deadline (tests of a silent engine); 1 in the app.
void setEngineCallTimeoutScale(double scale);

// The standard output of a command line run under the limits, or its error:
// the runner's cli errors as below; a call past its deadline fails as an
// unreachable engine ("<tool> timed out after N s"); a reply past its cap
// with the size error ("<tool> reply exceeds N bytes"); a cancelled call with
// "<tool> was cancelled". The child is killed and reaped in every such case.
std::expected<std::string, CallError> runEngineCommand(const std::vector<std::string> &argv, const std::string &cwd,
                                                       const EngineCallLimits &limits,
                                                       const std::optional<std::string> &standardInput = std::nullopt,
                                                       int *exitStatus = nullptr);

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
