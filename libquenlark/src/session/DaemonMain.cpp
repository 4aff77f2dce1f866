// quenlark-session-daemon: owns pseudo-terminal sessions and serves them over a unix socket.
// It does not put itself in the background; whoever starts it detaches it.
#include "DaemonOptions.h"
#include "DaemonPaths.h"
#include "Server.h"
#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quenlark::session;

namespace {
// A positive decimal from the environment, else the fallback. The connection limits are
// read this way, so tests and unusual set-ups can narrow them.
template <class T> T positiveFromEnvironment(const char *name, T fallback) {
    const char *text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value <= 0)
        return fallback;
    return static_cast<T>(value);
}

int failWith(Error error) {
    std::string_view name = errorName(error);
    std::fprintf(stderr, "error: %.*s\n", static_cast<int>(name.size()), name.data());
    return 1;
}
} // namespace

int main(int argc, char **argv) {
    // Writing to a client that went away must fail with an error, not end the daemon.
    std::signal(SIGPIPE, SIG_IGN);
    // Before any thread starts: a stop signal then ends the daemon in order.
    const int stopFd = installStopSignals();

    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto options = parseDaemonOptions(args);
    if (!options)
        return failWith(options.error());
    if (options->help) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(kDaemonUsage.size()), kDaemonUsage.data());
        return 0;
    }
    std::string socketPath = paths::absolute(options->socketPath ? *options->socketPath : paths::defaultSocketPath());
    // A daemon already serving this path keeps it, and keeps its pid file too.
    if (socketAnswers(socketPath))
        return failWith(Error::AddressInUse);
    const std::string pidFile = paths::absolute(paths::pidPathFor(socketPath));
    if (auto ok = paths::writePidFile(pidFile); !ok)
        return failWith(ok.error());

    auto server = Server::init(socketPath, options->idleSeconds);
    if (!server) {
        paths::removePidFile(pidFile);
        return failWith(server.error());
    }
    (*server)->setStopDescriptor(stopFd);
    (*server)->setConnectionLimits(
        positiveFromEnvironment("QUENLARK_SESSION_MAX_CONNECTIONS", protocol::kMaxConnections),
        positiveFromEnvironment("QUENLARK_SESSION_CONNECTION_IDLE_SECONDS", protocol::kConnectionIdleSeconds));
    auto outcome = (*server)->run();
    (*server)->deinit();
    paths::removePidFile(pidFile);
    if ((*server)->clientsFinished())
        server->reset();
    else
        (void)server->release(); // a client thread still runs; it may touch the server until exit
    if (!outcome)
        return failWith(outcome.error());
    return 0;
}
