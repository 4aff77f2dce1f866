#include "gateway/CommandRunner.h"

#include "foundation/GatewayJson.h"
#include "process/ChildProcess.h"
#include "process/LoginShellEnvironment.h"
#include "process/ProgramLookup.h"

#include <cstring>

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

std::expected<std::string, QuenlarkError> runLocalCLIProcess(const std::vector<std::string> &argv,
                                                             const std::string &cwd,
                                                             const std::optional<std::string> &standardInput,
                                                             int *exitStatus) {
    if (argv.empty())
        return std::unexpected(QuenlarkError::cli("empty command"));

    ChildProcess::Options options = localCLIProcessOptions(argv, cwd);
    options.standardInput = standardInput;
    ChildProcess child;
    if (auto error = startLocalCLIProcess(options, child))
        return std::unexpected(QuenlarkError::cli(argv.front() + " failed to launch: " + std::strerror(*error)));

    std::string out;
    std::string err;
    child.readOutputs(out, err);
    const auto exit = child.wait();
    const int status = exit ? exit->code : 255;
    if (exit && !exit->signaled && status == 0)
        return out;
    if (exitStatus && exit && !exit->signaled)
        *exitStatus = status;
    return std::unexpected(localCLIFailure(argv.front(), err, status));
}

} // namespace Quenlark
