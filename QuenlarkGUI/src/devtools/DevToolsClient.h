#pragma once
// DevToolsClient: one live-run session's road to the engine gateway. It is
// the store's stream provider (the run's event stream, snapshots, jumps),
// recording per run the highest sequence number it has relayed, and carries
// the run-control operations: each tries its method names in turn, moving on
// only when the gateway says a name is not supported (an api error naming an
// unknown method, or the local road's not-available error), then falls back
// to the gateway's typed call where there is one, and returns the audit row
// id found in the reply. Main thread only.

#include "devtools/DevToolsStreamProvider.h"
#include "foundation/JSONValue.h"

#include <QObject>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <vector>

namespace Quenlark {

class QuenlarkClient;

class DevToolsClient final : public QObject, public DevToolsStreamProvider {
    Q_OBJECT

public:
    using AuditResult = std::expected<std::optional<std::string>, CallError>;
    using Fallback = std::function<QCoro::Task<std::expected<void, CallError>>()>;

    explicit DevToolsClient(QuenlarkClient *quenlark, QObject *parent = nullptr);

    QuenlarkClient *quenlark() const;
    const std::map<std::string, std::int64_t> &lastSeqSeenByRunId() const { return m_lastSeqSeenByRunId; }

    // The after-seq goes through as given: a stream asked for without one
    // starts from the engine's beginning, so a resync never skips the event
    // that broke the previous stream.
    GatewayStream<DevToolsEvent> streamDevTools(std::string runId, std::optional<std::int64_t> afterSeq) override;
    QCoro::Task<std::expected<DevToolsSnapshot, CallError>>
    getDevToolsSnapshot(std::string runId, std::optional<std::int64_t> frameNo) override;
    QCoro::Task<std::expected<DevToolsJumpResult, CallError>> jumpToFrame(std::string runId, std::int64_t frameNo,
                                                                          bool confirm) override;

    QCoro::Task<AuditResult> approve(std::string runId, std::string nodeId, std::optional<std::int64_t> iteration);
    QCoro::Task<AuditResult> deny(std::string runId, std::string nodeId, std::optional<std::int64_t> iteration);
    QCoro::Task<AuditResult> cancel(std::string runId);
    QCoro::Task<AuditResult> resume(std::string runId);

    QCoro::Task<AuditResult> runFirstSupported(std::vector<std::string> methods, nlohmann::json parameters,
                                               Fallback fallback);
    // The first non-empty audit id text under the audit keys, searching the
    // container keys ("result", "data", ...) and arrays.
    static std::optional<std::string> findAuditRowId(const JSONValue &value);
    // Whether an error means "this method name is not supported".
    static bool isUnsupported(const CallError &error);

private:
    void record(const std::string &runId, std::int64_t seq);

    QPointer<QuenlarkClient> m_quenlark;
    std::map<std::string, std::int64_t> m_lastSeqSeenByRunId;
};

} // namespace Quenlark
