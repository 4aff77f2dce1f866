#include "gateway/CommandRunner.h"

#include "foundation/GatewayJson.h"
#include "gateway/CommandTable.h"
#include "process/ChildProcess.h"
#include "process/LoginShellEnvironment.h"
#include "process/ProgramLookup.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Quenlark {

namespace {

constexpr const char *envProgram = "/usr/bin/env";

std::string pathOf(const ChildProcess::Options &options) {
    const auto path = options.environment.find("PATH");
    return path == options.environment.end() ? std::string() : path->second;
}

// The same command line through "/usr/bin/env".
void throughEnv(ChildProcess::Options &options) {
    options.executable = envProgram;
    options.arguments.insert(options.arguments.begin(), envProgram);
}

} // namespace

ChildProcess::Options localCLIProcessOptions(const std::vector<std::string> &argv, const std::string &cwd) {
    ChildProcess::Options options;
    options.arguments = argv;
    if (!cwd.empty())
        options.workingDirectory = cwd;
    options.environment = childProcessEnvironment(std::nullopt, processEnvironment());
    const auto path = options.environment.find("PATH");
    std::string program;
    if (!argv.empty() && path != options.environment.end())
        program = findProgramOnPath(argv.front(), path->second);
    if (program.empty())
        throughEnv(options); // env finds it (or says why not) exactly as before
    else
        options.executable = std::move(program);
    return options;
}

std::optional<int> startLocalCLIProcess(ChildProcess::Options &options, ChildProcess &child) {
    const auto error = ChildProcess::start(options, child);
    if (!error || options.executable == envProgram)
        return error;
    // The program found earlier is gone or changed: forget it and let env look again.
    forgetProgramOnPath(options.arguments.front(), pathOf(options));
    throughEnv(options);
    return ChildProcess::start(options, child);
}

QuenlarkError localCLIFailure(const std::string &tool, const std::string &standardError, int status) {
    const std::string message = trimmed(utf8Lossy(standardError));
    if (!message.empty())
        return QuenlarkError::cli(message);
    return QuenlarkError::cli(tool + " exited with status " + std::to_string(status));
}

namespace {

std::atomic<double> timeoutScale = 1.0;

std::string secondsText(std::chrono::milliseconds timeout) {
    const auto tenths = (timeout.count() + 50) / 100;
    if (tenths % 10 == 0)
        return std::to_string(tenths / 10);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

} // namespace

EngineCallLimits engineCallLimits(std::string_view method) {
    const CallLimits row = commandLimits(method);
    EngineCallLimits limits;
    limits.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(
        static_cast<double>(std::chrono::milliseconds(row.deadline).count()) * timeoutScale.load()));
    limits.maxReplyBytes = row.replyCap;
    limits.cancellable = row.cancellable;
    limits.keepsPartialReply = row.keepsPartialReply;
    return limits;
}

void setEngineCallTimeoutScale(double scale) { timeoutScale = scale; }

std::expected<std::string, CallError> runEngineCommand(const std::vector<std::string> &argv, const std::string &cwd,
                                                       const EngineCallLimits &limits,
                                                       const std::optional<std::string> &standardInput,
                                                       int *exitStatus) {
    if (argv.empty())
        return std::unexpected(QuenlarkError::cli("empty command"));

    if (limits.cancel && limits.cancel->cancelled())
        return std::unexpected(QuenlarkError::cli(argv.front() + " was cancelled"));
    ChildProcess::Options options = localCLIProcessOptions(argv, cwd);
    options.standardInput = standardInput;
    ChildProcess child;
    if (auto error = startLocalCLIProcess(options, child))
        return std::unexpected(QuenlarkError::cli(argv.front() + " failed to launch: " + std::strerror(*error)));

    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (limits.timeout.count() > 0)
        deadline = std::chrono::steady_clock::now() + limits.timeout;
    const std::size_t cap = limits.maxReplyBytes ? limits.maxReplyBytes : std::numeric_limits<std::size_t>::max();
    auto captured = child.capture(deadline, cap, limits.cancel);
    const std::string &tool = argv.front();
    switch (captured.stop) {
    case ChildProcess::Capture::Stop::timedOut:
        return std::unexpected(
            CallError::engineUnreachable(tool + " timed out after " + secondsText(limits.timeout) + " s"));
    case ChildProcess::Capture::Stop::tooLarge: {
        std::optional<std::string> partial;
        if (limits.keepsPartialReply) {
            captured.out.resize(std::min(captured.out.size(), cap));
            partial = std::move(captured.out);
        }
        return std::unexpected(
            CallError::tooLarge(tool + " reply exceeds " + std::to_string(cap) + " bytes", std::move(partial)));
    }
    case ChildProcess::Capture::Stop::cancelled: return std::unexpected(QuenlarkError::cli(tool + " was cancelled"));
    case ChildProcess::Capture::Stop::finished: break;
    }
    const auto &exit = captured.exit;
    const int status = exit ? exit->code : 255;
    if (exit && !exit->signaled && status == 0)
        return std::move(captured.out);
    if (exitStatus && exit && !exit->signaled)
        *exitStatus = status;
    return std::unexpected(localCLIFailure(tool, captured.err, status));
}

std::expected<std::string, QuenlarkError> runLocalCLIProcess(const std::vector<std::string> &argv,
                                                             const std::string &cwd,
                                                             const std::optional<std::string> &standardInput,
                                                             int *exitStatus) {
    auto output = runEngineCommand(argv, cwd, {}, standardInput, exitStatus);
    if (output)
        return std::move(*output);
    if (const auto *error = output.error().quenlarkError())
        return std::unexpected(*error);
    return std::unexpected(QuenlarkError::cli(output.error().description()));
}

} // namespace Quenlark
