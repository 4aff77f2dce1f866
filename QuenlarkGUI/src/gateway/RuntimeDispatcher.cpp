#include "gateway/RuntimeDispatcher.h"

#include "foundation/GatewayJson.h"
#include "gateway/CommandRunner.h"
#include "gateway/LocalClientDispatcher.h"
#include "gateway/RuntimeEventStream.h"

#include "foundation/CategoryLogger.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace Quenlark {

namespace {

constexpr const char *runtimeVariable = "QUENLARK_ENGINE_RUNTIME";

bool isNotAvailable(const CallError &error) { return error.is(QuenlarkError::Kind::notAvailable); }

// True when the runtime's reply says it has no such method: an `ok:false`
// envelope whose error is "unknown method <method>". The method is then as
// unavailable as it was on the local road.
bool isUnknownMethodReply(const std::string &reply, const std::string &method) {
    if (reply.empty() || reply.front() != '{' || reply.find("unknown method") == std::string::npos)
        return false;
    auto parsed = parseJson(reply);
    if (!parsed || !parsed->is_object())
        return false;
    const auto ok = parsed->find("ok");
    const auto error = parsed->find("error");
    return ok != parsed->end() && *ok == false && error != parsed->end() && error->is_string() &&
           trimmed(error->get<std::string>()) == "unknown method " + method;
}

std::mutex runtimeMutex;
std::optional<std::string> processRuntime;

} // namespace

RuntimeDispatcher::RuntimeDispatcher(std::string runtimePath, std::shared_ptr<LocalDispatcher> local)
    : m_runtimePath(std::move(runtimePath)),
      m_local(local ? std::move(local) : std::make_shared<LocalClientDispatcher>()) {}

std::expected<std::string, CallError> RuntimeDispatcher::perform(const LocalClientCallContext &context) {
    auto local = m_local->perform(context);
    if (local || !isNotAvailable(local.error()))
        return local;
    auto input = runtimeArguments(context.argsJSON);
    if (!input)
        return std::unexpected(input.error());
    int status = 0;
    EngineCallLimits limits = engineCallLimits(context.method);
    if (limits.cancellable)
        limits.cancel = context.cancel.get();
    auto output =
        runEngineCommand({m_runtimePath, "runtime", "call", context.method}, context.cwd, limits, *input, &status);
    if (!output && status == CallError::engineUnreachableCode)
        return std::unexpected(CallError::engineUnreachable(output.error().description()));
    if (!output)
        return std::unexpected(output.error());
    // The runtime answers in JSON; empty output reads as an empty object.
    std::string reply = trimmed(utf8Lossy(*output));
    if (isUnknownMethodReply(reply, context.method))
        return local;
    return reply.empty() ? std::string("{}") : reply;
}

std::expected<std::shared_ptr<EventStream>, CallError> RuntimeDispatcher::openEventStream(std::string_view method,
                                                                                          std::string_view argsJSON) {
    return openEventStream(LocalClientCallContext{std::string(method), std::string(argsJSON), {}});
}

std::expected<std::shared_ptr<EventStream>, CallError>
RuntimeDispatcher::openEventStream(const LocalClientCallContext &context) {
    auto local = m_local->openEventStream(context);
    if (local || !isNotAvailable(local.error()))
        return local;
    auto input = runtimeArguments(context.argsJSON);
    if (!input)
        return std::unexpected(input.error());
    return std::make_shared<RuntimeEventStream>(
        std::vector<std::string>{m_runtimePath, "runtime", "stream", context.method}, context.cwd, std::move(*input),
        eventStreamBounds(context.method));
}

std::expected<std::string, CallError> runtimeArguments(std::string_view argsJSON) {
    auto args = parseLocalCallArgs(argsJSON);
    if (!args)
        return std::unexpected(args.error());
    args->erase("mockResult");
    args->erase("error");
    return writeJson(*args);
}

std::expected<std::string, std::string> checkEngineRuntimePath(const std::string &path) {
    if (path.empty() || path.front() != '/')
        return std::unexpected("\"" + path + "\" is not an absolute path");
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::unexpected("cannot resolve " + path + ": " + std::strerror(errno));
    struct stat info {};
    if (::stat(resolved, &info) != 0)
        return std::unexpected("cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(path + " is not a regular file");
    if (::access(resolved, X_OK) != 0)
        return std::unexpected(path + " is not executable");
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return std::unexpected(path + " belongs to another user");
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return std::unexpected(path + " can be written by other users");
    return path;
}

std::optional<std::string> engineRuntimeFromEnvironment() {
    const char *value = std::getenv(runtimeVariable);
    if (!value || !*value)
        return std::nullopt;
    auto checked = checkEngineRuntimePath(value);
    if (!checked) {
        CategoryLogger::lifecycle().log(LogLevel::warning,
                                        std::string(runtimeVariable) + " is ignored: " + checked.error());
        return std::nullopt;
    }
    return *checked;
}

void useEngineRuntime(std::optional<std::string> runtimePath) {
    std::lock_guard lock(runtimeMutex);
    processRuntime = std::move(runtimePath);
}

std::optional<std::string> engineRuntime() {
    std::lock_guard lock(runtimeMutex);
    return processRuntime;
}

std::shared_ptr<LocalDispatcher> makeClientDispatcher(const std::optional<std::string> &runtimePath) {
    if (runtimePath)
        return std::make_shared<RuntimeDispatcher>(*runtimePath);
    return std::make_shared<LocalClientDispatcher>();
}

} // namespace Quenlark
