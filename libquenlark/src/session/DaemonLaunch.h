// Starting quenlark-session-daemon detached from its starter: in a session of its own and not
// the starter's child, so it outlives the application or attach client that started it and is
// never left a zombie.
#pragma once

#include "Error.h"

#include <optional>
#include <string>
#include <vector>

namespace quenlark::session {

// The daemon program and its environment ("NAME=value"; absent: this process's own).
struct DaemonCommand {
    std::string program;
    std::optional<std::vector<std::string>> environment;
};

// Runs `program --socket <socketPath>` with standard streams on /dev/null, no descriptor of
// ours above 2, and signals at their defaults; returns once it has been handed to exec, without
// waiting for it to answer. A program that cannot be executed shows only as a daemon that never
// answers. Failures: the fork's.
Result<void> launchDaemonDetached(const DaemonCommand &command, const std::string &socketPath);

} // namespace quenlark::session
