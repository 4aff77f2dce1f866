/*
 * Answers one gateway call by trying its sources in a fixed order and stopping at the first that
 * replies: a reply carried in the arguments, a requested error, the in-process handler of the
 * method's table row, then a child process whose output the same row converts. An error at one
 * step is returned at once and no later step runs. Stream methods bypass this order and go
 * straight to the local stream opener.
 */
#include "gateway/LocalClientDispatcher.h"

#include "foundation/GatewayJson.h"
#include "gateway/CommandRunner.h"
#include "gateway/CommandTable.h"
#include "gateway/LocalEventStream.h"

namespace Quenlark {

namespace {

// The test hooks' reply, nothing when the call carries none, or the reader's
// error for a "result_json" that is not JSON.
std::expected<std::optional<std::string>, CallError> localMockResult(const nlohmann::json &args) {
    using Reply = std::optional<std::string>;
    // Presence decides here, not the value: a null "mockResult" still counts as a reply and wins
    // over the hooks below.
    if (const auto it = args.find("mockResult"); it != args.end())
        return Reply(writeJson(*it));
    // A true "mock" without "result" is no reply yet; "result_json" is still looked at.
    if (argBool(args, "mock").value_or(false)) {
        if (const auto it = args.find("result"); it != args.end())
            return Reply(writeJson(*it));
    }
    if (auto text = argString(args, "result_json")) {
        auto parsed = parseJson(*text);
        if (!parsed)
            return std::unexpected(CallError::json(parsed.error()));
        return Reply(writeJson(*parsed));
    }
    return Reply();
}

} // namespace

std::expected<std::string, CallError> performLocalClientCall(const LocalClientCallContext &context) {
    auto args = parseLocalCallArgs(context.argsJSON);
    if (!args)
        return std::unexpected(args.error());

    auto mock = localMockResult(*args);
    if (!mock)
        return std::unexpected(mock.error());
    if (*mock)
        return std::move(**mock);

    // Checked after the mock replies, so a call with both "mockResult" and "error" succeeds. An
    // "error" that is not a string is ignored.
    if (const auto it = args->find("error"); it != args->end() && it->is_string())
        return std::unexpected(QuenlarkError::api("client requested error"));

    const CommandRow *row = findCommand(context.method);
    if (row && row->local) {
        auto answer = row->local(context, *args);
        if (!answer)
            return std::unexpected(answer.error());
        // An empty answer means the handler leaves this call to the row's command line.
        if (*answer)
            return std::move(**answer);
    }

    auto argv =
        row ? buildCommandLine(*row, *args, context.quenlarkBin, context.pelloryBin) : std::optional<ArgumentVector>();
    if (!argv)
        return std::unexpected(argv.error());
    // A method without a row and a row whose arguments leave no command line both stop here. Past
    // this point `row` is not null, which the use of row->output below relies on.
    if (!*argv)
        return std::unexpected(QuenlarkError::notAvailable("Local method " + context.method +
                                                           " is unavailable without the Quenlark runtime"));
    EngineCallLimits limits = engineCallLimits(context.method);
    // The raw pointer is enough because `context` keeps the token alive while the command blocks.
    if (limits.cancellable)
        limits.cancel = context.cancel.get();
    auto output = runEngineCommand(**argv, context.cwd, limits);
    if (!output)
        return std::unexpected(output.error());
    auto reply = row->output(*output);
    if (!reply)
        return std::unexpected(reply.error());
    return std::move(*reply);
}

std::expected<std::shared_ptr<Quenlark::EventStream>, CallError>
LocalClientDispatcher::openEventStream(std::string_view method, std::string_view argsJSON) {
    return Quenlark::openLocalEventStream(method, argsJSON);
}

} // namespace Quenlark
