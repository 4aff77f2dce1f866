#pragma once
// Helpers of the tests that drive the real quenlark-session-daemon through
// SessionController: a socket directory of the test's own, the controller's
// options for it, a daemon stopped however the test ends, and what the
// process table says about daemons. The test target links quenlark_terminal
// and defines QUENLARK_SESSION_DAEMON_PATH.

#include "terminal/SessionController.h"

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#ifndef QUENLARK_SESSION_DAEMON_PATH
#error "QUENLARK_SESSION_DAEMON_PATH must name the session daemon"
#endif

namespace testsupport {

// Awaits a controller's task on the test's thread.
template <typename Task> auto run(Task &&task) { return QCoro::waitFor(std::forward<Task>(task)); }

// Removes a daemon's socket directory. The daemon may still be removing its
// socket as it shuts down, and a file that goes while the walk is under way
// fails it: the walk is tried again.
inline void removeSocketDirectory(const std::string &path) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (!error)
            return;
    }
}

// A socket directory of the test's own (0700, short enough for a unix
// address), removed with its contents.
class SocketDirectory {
public:
    SocketDirectory() {
        char pattern[] = "/tmp/qlk-test-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        m_path = pattern;
    }
    ~SocketDirectory() { removeSocketDirectory(m_path); }
    SocketDirectory(const SocketDirectory &) = delete;
    SocketDirectory &operator=(const SocketDirectory &) = delete;
    const std::string &path() const { return m_path; }
    std::string socket() const { return m_path + "/s.sock"; }

private:
    std::string m_path;
};

// A controller on `socket` that starts `daemon` when none answers, with time
// for a loaded machine to start it.
inline Quenlark::SessionControllerOptions daemonOptions(const std::string &socket,
                                                        std::string daemon = QUENLARK_SESSION_DAEMON_PATH) {
    Quenlark::SessionControllerOptions options;
    options.socketPathOverride = socket;
    options.daemonExecutable = std::move(daemon);
    options.limits.reply = std::chrono::milliseconds(5000);
    options.startProbes = 100;
    return options;
}

// Shuts the controller's daemon down at the end of the scope: it outlives
// its starter by design, so a test stops it however the test ends.
class DaemonShutdown {
public:
    explicit DaemonShutdown(Quenlark::SessionController &controller) : m_controller(controller) {}
    ~DaemonShutdown() { run(m_controller.requestVoid("daemon.shutdown", nlohmann::json::object())); }
    DaemonShutdown(const DaemonShutdown &) = delete;
    DaemonShutdown &operator=(const DaemonShutdown &) = delete;

private:
    Quenlark::SessionController &m_controller;
};

inline pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

// The daemons running with `--socket <socket>` on their command line; a
// session's child the daemon forked shows that line until its exec and is
// left out.
inline std::vector<pid_t> daemonsServing(const std::string &socket) {
    std::vector<pid_t> pids;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "cmdline");
        std::vector<std::string> words;
        for (std::string word; std::getline(file, word, '\0');)
            words.push_back(word);
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i] == "--socket" && words[i + 1] == socket)
                pids.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    std::vector<pid_t> daemons;
    for (const pid_t pid : pids) {
        if (std::find(pids.begin(), pids.end(), parentOf(pid)) == pids.end())
            daemons.push_back(pid);
    }
    return daemons;
}

} // namespace testsupport
