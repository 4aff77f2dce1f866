// quenlark-session-connect: attaches the terminal it runs in to one daemon session.
#include "AttachClient.h"
#include "ConnectOptions.h"
#include "DaemonPaths.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace quenlark::connect;

namespace {

int failWith(Error error) {
    std::string_view name = errorName(error);
    std::fprintf(stderr, "error: %.*s\n", static_cast<int>(name.size()), name.data());
    return 1;
}

void stderrLine(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    (void)writeAllFd(2, line);
}

} // namespace

int main(int argc, char **argv) {
    installEarlySigpipeHandler();
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto parsed = parseConnectOptions(args);
    if (std::holds_alternative<ShowUsage>(parsed)) {
        stderrLine(kConnectUsage);
        return 0;
    }
    if (auto *error = std::get_if<UsageError>(&parsed)) {
        stderrLine(error->message);
        return failWith(Error::InvalidArguments);
    }
    const auto &options = std::get<ConnectOptions>(parsed);
    std::string socketPath = options.socketPath ? *options.socketPath : quenlark::session::paths::defaultSocketPath();

    auto daemon = connectWithRetry(socketPath, options.spawnDaemon);
    if (!daemon)
        return failWith(daemon.error());
    auto reply = attach(*daemon, options.sessionId);
    if (!reply)
        return failWith(reply.error());
    AttachOutcome outcome = readAttachReply(reply->line);
    if (outcome.failed) {
        (void)writeAllFd(2, reply->line);
        close(reply->master);
        return 1;
    }
    if (isatty(0)) {
        if (auto ok = enterRawMode(0); !ok)
            return failWith(ok.error());
    }
    installSignalHandlers();
    if (!outcome.replay.empty())
        (void)writeAllFd(1, outcome.replay);
    sendResize(socketPath, options.sessionId);

    auto relayed = runLoop(reply->master, *daemon, socketPath, options.sessionId);
    if (relayed) {
        close(reply->master);
        restoreTermios();
        return 0;
    }
    restoreTermios();
    std::string message = "session-connect: " + std::string(errorName(relayed.error()));
    stderrLine(message);
    return 1;
}
