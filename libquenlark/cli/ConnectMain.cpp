// quenlark-session-connect: attaches the terminal it runs in to one daemon session.
#include "AttachClient.h"
#include "ConnectOptions.h"

#include "session/Client.h"
#include "session/DaemonPaths.h"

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

int failWith(const quenlark::session::ClientError &error) {
    // No socket lives at a path too long for an address: reported as missing.
    return failWith(error.error == Error::NameTooLong ? Error::FileNotFound : error.error);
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

    quenlark::session::Client client(clientOptions(socketPath, options.spawnDaemon));
    if (options.spawnDaemon) {
        if (auto running = client.ensureDaemon(); !running)
            return failWith(running.error());
    }
    auto attached = client.attach(options.sessionId);
    if (!attached)
        return failWith(attached.error());
    AttachOutcome outcome = readAttachReply(attached->line);
    if (outcome.failed) {
        (void)writeAllFd(2, attached->line + "\n");
        close(attached->master);
        if (attached->journal >= 0)
            close(attached->journal);
        return 1;
    }
    // Without a journal (a daemon that sent none, or one that cannot be mapped) the relay works
    // as before; only the daemon does not keep what is shown here.
    quenlark::session::OutputJournal journal;
    if (attached->journal >= 0) {
        if (auto opened = quenlark::session::OutputJournal::open(attached->journal))
            journal = std::move(*opened);
    }
    if (isatty(0)) {
        if (auto ok = enterRawMode(0); !ok)
            return failWith(ok.error());
    }
    installSignalHandlers();
    std::string typedAhead;
    if (!outcome.replay.empty()) {
        (void)writeAllFd(1, outcome.replay);
        // The terminal's answers to queries inside the replay are dropped, not typed into the
        // session.
        if (isatty(0) && isatty(1) && replayAsksTheTerminal(outcome.replay)) {
            if (auto settled = settleReplayAnswers(0, 1, outcome.replay, std::chrono::milliseconds(2000)))
                typedAhead = std::move(*settled);
        }
    }
    // Resizes wait briefly for their answers: in order, without holding up the relay for long.
    quenlark::session::ClientOptions resizeOptions = clientOptions(socketPath, false);
    resizeOptions.replyTimeout = std::chrono::milliseconds(2000);
    quenlark::session::Client resizes(std::move(resizeOptions));
    sendResize(resizes, options.sessionId);

    if (!typedAhead.empty())
        (void)writeAllFd(attached->master, typedAhead);
    auto relayed = runLoop(attached->master, attached->connection, resizes, options.sessionId,
                           journal.valid() ? &journal : nullptr);
    if (relayed) {
        close(attached->master);
        restoreTermios();
        return 0;
    }
    restoreTermios();
    std::string message = "session-connect: " + std::string(errorName(relayed.error()));
    stderrLine(message);
    return 1;
}
