#pragma once
// RuntimeDispatcher: the local road with an engine runtime behind it. Every
// call goes to the local dispatcher first; only a call that it answers with
// its not-available error is run again as `<runtime> runtime call <method>`
// with the argument JSON on standard input (through the command runner: the
// runtime's standard output is the reply, failures read as the runner's,
// except that a runtime that could not reach its engine, exit status
// CallError::engineUnreachableCode, fails with that transport error and its
// error text; its streams end the same way).
// A runtime that answers "unknown method <method>" has no handler either: the
// caller gets the local road's not-available error.
// Streams the local road cannot open are read live from `<runtime> runtime
// stream <method>`. The test hooks "mockResult" and "error" never reach the
// runtime. Any thread, like every dispatcher.
//
// The runtime is the executable named by QUENLARK_ENGINE_RUNTIME, read once
// by the application entry; without it the local road stands alone.

#include "gateway/LocalDispatcher.h"

#include <memory>
#include <optional>
#include <string>

namespace Quenlark {

class RuntimeDispatcher final : public LocalDispatcher {
public:
    // `local` defaults to the local road.
    explicit RuntimeDispatcher(std::string runtimePath, std::shared_ptr<LocalDispatcher> local = nullptr);

    const std::string &runtimePath() const { return m_runtimePath; }

    std::expected<std::string, CallError> perform(const LocalClientCallContext &context) override;
    std::expected<std::shared_ptr<EventStream>, CallError> openEventStream(std::string_view method,
                                                                           std::string_view argsJSON) override;
    std::expected<std::shared_ptr<EventStream>, CallError>
    openEventStream(const LocalClientCallContext &context) override;

private:
    std::string m_runtimePath;
    std::shared_ptr<LocalDispatcher> m_local;
};

// The argument JSON handed to the runtime: the call's object without the
// test hooks.
std::expected<std::string, CallError> runtimeArguments(std::string_view argsJSON);

// The path itself when it may serve as the engine runtime (an absolute path
// to a regular executable file, after links, that no other user can write),
// else why not.
std::expected<std::string, std::string> checkEngineRuntimePath(const std::string &path);

// QUENLARK_ENGINE_RUNTIME when it passes the check; otherwise nothing, and a
// value that fails the check is reported with one warning in the log.
std::optional<std::string> engineRuntimeFromEnvironment();

// The runtime that clients built without a dispatcher of their own use
// (none: the local road alone). Set once by the application entry.
void useEngineRuntime(std::optional<std::string> runtimePath);
std::optional<std::string> engineRuntime();

// The dispatcher for a client: the runtime's when one is given, else the local road.
std::shared_ptr<LocalDispatcher> makeClientDispatcher(const std::optional<std::string> &runtimePath);

} // namespace Quenlark
