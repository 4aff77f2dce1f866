#pragma once
// Where a node's file changes come from: the engine gateway's "getNodeDiff"
// (QuenlarkNodeDiffFetcher), or nothing at all (EmptyNodeDiffFetcher) for a
// host without a gateway. A failure is the gateway's error or a dev-tools
// error; nodeDiffErrorFromFailure turns either into the dev-tools error the
// tab shows. Main thread.

#include "devtools/DevToolsClientError.h"
#include "devtools/NodeDiffBundle.h"
#include "gateway/CallError.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

namespace Quenlark {

class QuenlarkClient;

using NodeDiffFailure = std::variant<DevToolsClientError, CallError>;
using NodeDiffResult = std::expected<NodeDiffBundle, NodeDiffFailure>;

class NodeDiffFetching {
public:
    virtual ~NodeDiffFetching() = default;
    virtual QCoro::Task<NodeDiffResult> getNodeDiff(std::string runId, std::string nodeId, std::int64_t iteration) = 0;
};

// A bundle with seq 0, an empty base and no patches, at once.
class EmptyNodeDiffFetcher final : public NodeDiffFetching {
public:
    QCoro::Task<NodeDiffResult> getNodeDiff(std::string, std::string, std::int64_t) override;
};

class QuenlarkNodeDiffFetcher final : public NodeDiffFetching {
public:
    explicit QuenlarkNodeDiffFetcher(QuenlarkClient *client);
    QCoro::Task<NodeDiffResult> getNodeDiff(std::string runId, std::string nodeId, std::int64_t iteration) override;

private:
    QPointer<QuenlarkClient> m_client;
};

// A dev-tools error as it is; a transport failure as `network`; an error code
// named in the failure's text ("… (error.DiffTooLarge)") as its case;
// anything else as `unknown` with the failure's text.
DevToolsClientError nodeDiffErrorFromFailure(const NodeDiffFailure &failure);

} // namespace Quenlark
