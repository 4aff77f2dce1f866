// One pseudo-terminal pair and the child process running in it.
//
// The child leads its own session with the slave as controlling terminal and standard
// descriptors, and runs the shell as a login shell ("-l", or "-l -c <command>"). The parent
// keeps the master: read, write, readiness, window size, non-blocking reaping with a one-shot
// exit observer, and the two termination signals.
//
// Threads: read/write/pollReadable/resize take no lock and may run concurrently; the exit
// bookkeeping (observer, status, reaped) is guarded by m_lock, so exactly one reaper sees the
// exit and runs the observer, outside the lock.
#pragma once

#include "Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quenlark::session {

struct SpawnOptions {
    std::optional<std::string> shell;   // absent: defaultShell()
    std::optional<std::string> command; // run with "-c" instead of an interactive shell
    std::optional<std::string> cwd;
    std::optional<std::vector<std::string>> env; // absent: inherit the daemon's environment
    std::uint16_t rows = 24;
    std::uint16_t cols = 80;
};

// $SHELL when set and not empty, else the user's shell from the password database, else
// /bin/bash when present, else /bin/sh.
std::string defaultShell();

// The child's environment: the given entries (or the daemon's own) with the terminal type
// entries the terminals export (TERM=xterm-256color, COLORTERM=truecolor); given entries that
// name them win.
std::vector<std::string> childEnvironment(const std::optional<std::vector<std::string>> &env);

// The failure of one exec attempt (FileNotFound, AccessDenied, InvalidExe, ...).
Error execFailure(int err);

class Pty {
public:
    using ExitObserver = std::function<void(pid_t pid, int rawStatus)>;

    // Failures: "OpenPtyFailed", "OutOfMemory", "SystemResources", "Unexpected".
    static Result<std::unique_ptr<Pty>> spawn(const SpawnOptions &options);
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // One read of the master; 0 at end of input.
    Result<std::size_t> read(char *buffer, std::size_t size);
    // Writes every byte (the master blocks while the terminal's input queue is full).
    Result<void> write(std::string_view bytes);
    // True when the master has input, an error or a hang-up within the timeout.
    Result<bool> pollReadable(int timeoutMs);
    Result<void> resize(std::uint16_t cols, std::uint16_t rows);
    // The raw wait status once the child has been reaped (by this or an earlier call).
    std::optional<int> reapExited();
    void setExitObserver(ExitObserver observer);
    void terminate(); // SIGTERM to the child (not its group); nothing once reaped
    void kill();      // SIGKILL likewise
    void close();     // closes the master descriptor

    int master() const { return m_master; }
    pid_t pid() const { return m_pid; }

private:
    Pty(int master, pid_t pid) : m_master(master), m_pid(pid) {}
    void signalChild(int sig);

    std::mutex m_lock; // guards m_observer, m_exitStatus, m_reaped
    ExitObserver m_observer;
    int m_master;
    pid_t m_pid;
    std::optional<int> m_exitStatus;
    bool m_reaped = false;
};

} // namespace quenlark::session
