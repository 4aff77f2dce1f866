/*
 * Fetches a node's file changes through the gateway client and folds the two kinds of failure into
 * one error type. The fetcher passes on the failure as it came, and the conversion happens
 * separately, when a caller asks for it.
 */
#include "inspector/NodeDiffFetching.h"

#include "devtools/DevToolsReplyTypes.h"
#include "gateway/QuenlarkClient.h"

namespace Quenlark {

QCoro::Task<NodeDiffResult> EmptyNodeDiffFetcher::getNodeDiff(std::string, std::string, std::int64_t) {
    co_return NodeDiffBundle{0, "", {}};
}

QuenlarkNodeDiffFetcher::QuenlarkNodeDiffFetcher(QuenlarkClient *client) : m_client(client) {}

QCoro::Task<NodeDiffResult> QuenlarkNodeDiffFetcher::getNodeDiff(std::string runId, std::string nodeId,
                                                                 std::int64_t iteration) {
    // The guarded pointer turns null when the client is destroyed, so a fetcher that outlives it
    // reports a failure instead of calling into it.
    if (!m_client)
        co_return std::unexpected(
            NodeDiffFailure(CallError(QuenlarkError::notAvailable("The engine gateway is gone"))));
    auto result = co_await m_client->getNodeDiff<NodeDiffBundle>(std::move(runId), std::move(nodeId), iteration);
    if (!result)
        co_return std::unexpected(NodeDiffFailure(std::move(result.error())));
    co_return std::move(*result);
}

DevToolsClientError nodeDiffErrorFromFailure(const NodeDiffFailure &failure) {
    if (const auto *devtools = std::get_if<DevToolsClientError>(&failure))
        return *devtools;
    const CallError &error = std::get<CallError>(failure);
    // Tested before the text is searched for a code, so a transport failure stays a network error
    // even if its message happens to name one.
    if (const auto *service = error.serviceError(); service && service->service == CallError::Service::transport)
        return DevToolsClientError::networkError(TransportError{service->code, service->message});
    const std::string description = error.description();
    if (auto recognised = DevToolsClientError::fromMessage(description))
        return *recognised;
    return DevToolsClientError::make(DevToolsClientError::Case::unknown, description);
}

} // namespace Quenlark
