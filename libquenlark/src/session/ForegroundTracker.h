// Which process group holds a session's terminal in the foreground, and who leads it.
//
// Polled by the session while a client is attached. Each new foreground group is reported
// once; the session's own shell coming back to the foreground is recorded but never reported.
// Process descriptions come from /proc: the executable link, then the argument vector.
#pragma once

#include "Error.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quenlark::session {

struct ProcessInfo {
    std::string comm;
    std::vector<std::string> argv;
    pid_t pid = 0;
};

inline constexpr int kForegroundPollIntervalMs = 500;

// The foreground process group of a terminal (the master works as well as the slave).
// Failures: "NotATerminal", "Unexpected".
Result<pid_t> terminalForegroundPgrp(int fd);

// The arguments of a NUL-separated argument record (/proc/<pid>/cmdline). Runs of NUL bytes
// count as one separator, so empty arguments are never taken. An empty result falls back to
// the executable path alone (or nothing when that is empty too).
std::vector<std::string> parseArgumentRecord(std::string_view record, const std::string &path);

// Describes a process: comm is the last component of its executable path, else of its first
// argument, else "pid-<pid>". Failures: reading the argument record ("FileNotFound" once the
// process is gone, "AccessDenied", ...).
Result<ProcessInfo> resolveProcessInfo(pid_t pid);

class ForegroundTracker {
public:
    explicit ForegroundTracker(pid_t shellPgid) : m_shellPgid(shellPgid) {}

    // A description of the foreground group's leader when a new group came to the foreground
    // since the last poll, else nothing. "NotATerminal" gives nothing; other failures return.
    Result<std::optional<ProcessInfo>> poll(int masterFd);
    // Records pgid as the last seen group; true when it is new and not the shell's own group.
    bool shouldEmitForPgid(pid_t pgid);

private:
    pid_t m_shellPgid;
    std::optional<pid_t> m_lastPgid;
};

} // namespace quenlark::session
