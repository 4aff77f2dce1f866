/*
 * Asks the gateway client for a node's output and reduces its failures to the one error type the
 * output tab shows. Errors travel as values of the result, not as exceptions thrown here.
 */
#include "inspector/NodeOutputFetching.h"

#include "devtools/DevToolsReplyTypes.h"
#include "gateway/QuenlarkClient.h"

namespace Quenlark {

QuenlarkNodeOutputFetcher::QuenlarkNodeOutputFetcher(QuenlarkClient *client) : m_client(client) {}

QCoro::Task<NodeOutputResult> QuenlarkNodeOutputFetcher::getNodeOutput(std::string runId, std::string nodeId,
                                                                       std::optional<std::int64_t> iteration) {
    // The client is held weakly, so one destroyed earlier yields a notAvailable failure instead of
    // a dangling call.
    if (!m_client)
        co_return std::unexpected(
            NodeOutputFailure(CallError(QuenlarkError::notAvailable("The engine gateway is gone"))));
    auto result = co_await m_client->getNodeOutput<NodeOutputResponse>(std::move(runId), std::move(nodeId), iteration);
    if (!result)
        co_return std::unexpected(NodeOutputFailure(std::move(result.error())));
    co_return std::move(*result);
}

DevToolsClientError nodeOutputErrorFromFailure(const NodeOutputFailure &failure) {
    if (const auto *devtools = std::get_if<DevToolsClientError>(&failure))
        return *devtools;
    // Only CallError is left at this point, so the get cannot throw. Its text is searched for a
    // known engine code before falling back to unknown.
    const std::string description = std::get<CallError>(failure).description();
    if (auto recognised = DevToolsClientError::fromMessage(description))
        return *recognised;
    return DevToolsClientError::make(DevToolsClientError::Case::unknown, description);
}

} // namespace Quenlark
