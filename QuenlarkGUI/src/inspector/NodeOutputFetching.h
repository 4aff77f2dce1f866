#pragma once
// Where a node's output comes from: the engine gateway's "getNodeOutput"
// (QuenlarkNodeOutputFetcher). A failure is the gateway's error or a
// dev-tools error; nodeOutputErrorFromFailure turns either into the
// dev-tools error the output tab shows. Main thread.

#include "devtools/DevToolsClientError.h"
#include "devtools/NodeOutputResponse.h"
#include "gateway/CallError.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace Quenlark {

class QuenlarkClient;

using NodeOutputFailure = std::variant<DevToolsClientError, CallError>;
using NodeOutputResult = std::expected<NodeOutputResponse, NodeOutputFailure>;

class NodeOutputFetching {
public:
    virtual ~NodeOutputFetching() = default;
    virtual QCoro::Task<NodeOutputResult> getNodeOutput(std::string runId, std::string nodeId,
                                                        std::optional<std::int64_t> iteration) = 0;
};

class QuenlarkNodeOutputFetcher final : public NodeOutputFetching {
public:
    explicit QuenlarkNodeOutputFetcher(QuenlarkClient *client);
    QCoro::Task<NodeOutputResult> getNodeOutput(std::string runId, std::string nodeId,
                                                std::optional<std::int64_t> iteration) override;

private:
    QPointer<QuenlarkClient> m_client;
};

// A dev-tools error as it is; an engine code named in the failure's text
// ("… (error.NodeHasNoOutput)") as its case; anything else as `unknown`
// with the failure's text.
DevToolsClientError nodeOutputErrorFromFailure(const NodeOutputFailure &failure);

} // namespace Quenlark
