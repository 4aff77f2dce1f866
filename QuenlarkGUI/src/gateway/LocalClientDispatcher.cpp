#include "gateway/LocalClientDispatcher.h"

#include "gateway/AgentDetection.h"
#include "gateway/CommandRunner.h"
#include "foundation/GatewayJson.h"
#include "gateway/LocalCLIArguments.h"
#include "gateway/LocalEventStream.h"
#include "gateway/ProjectFiles.h"
#include "process/WorkspacePaths.h"

namespace Quenlark {

namespace {

// The test hooks' reply, nothing when the call carries none, or the reader's
// error for a "result_json" that is not JSON.
std::expected<std::optional<std::string>, CallError> localMockResult(const nlohmann::json &args) {
    using Reply = std::optional<std::string>;
    if (const auto it = args.find("mockResult"); it != args.end())
        return Reply(writeJson(*it));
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

    if (const auto it = args->find("error"); it != args->end() && it->is_string())
        return std::unexpected(QuenlarkError::api("client requested error"));

    const std::string &method = context.method;
    if (method == "echo")
        return context.argsJSON;
    if (method == "resolveCwd")
        return writeJson(nlohmann::json{{"path", resolveWorkspacePath(argString(*args, "requested"))}});
    if (method == "listAgents")
        return detectLocalAgents();

    auto project = performLocalProjectMethod(context, *args);
    if (!project)
        return std::unexpected(project.error());
    if (*project)
        return std::move(**project);

    auto argv = localCLIArguments(method, *args, context.quenlarkBin, context.pelloryBin);
    if (!argv)
        return std::unexpected(argv.error());
    if (!*argv)
        return std::unexpected(
            QuenlarkError::notAvailable("Local method " + method + " is unavailable without the Quenlark runtime"));
    auto output = runLocalCLIProcess(**argv, context.cwd);
    if (!output)
        return std::unexpected(output.error());
    auto reply = normalizeLocalCLIOutput(method, *output);
    if (!reply)
        return std::unexpected(reply.error());
    return std::move(*reply);
}

std::expected<std::shared_ptr<Quenlark::EventStream>, CallError>
LocalClientDispatcher::openEventStream(std::string_view method, std::string_view argsJSON) {
    return Quenlark::openLocalEventStream(method, argsJSON);
}

} // namespace Quenlark
