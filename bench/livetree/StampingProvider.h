#pragma once
// The live-tree benches' dev-tools provider: it passes the client's events on,
// noting the stand-in's stamp of each delta; the store's stream stays open
// when the stand-in's ends.

#include "devtools/DevToolsClient.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace livetreebench {

using namespace Quenlark;

class StampingProvider final : public DevToolsStreamProvider {
public:
    explicit StampingProvider(std::shared_ptr<DevToolsClient> client) : m_client(std::move(client)) {}
    std::map<std::int64_t, double> stampMsBySeq;

    GatewayStream<DevToolsEvent> streamDevTools(std::string runId, std::optional<std::int64_t> afterSeq) override {
        StreamSink<DevToolsEvent> sink;
        auto stream = sink.stream();
        relay(std::make_shared<GatewayStream<DevToolsEvent>>(m_client->streamDevTools(runId, afterSeq)), sink);
        return stream;
    }
    QCoro::Task<std::expected<DevToolsSnapshot, CallError>>
    getDevToolsSnapshot(std::string runId, std::optional<std::int64_t> frameNo) override {
        return m_client->getDevToolsSnapshot(std::move(runId), frameNo);
    }
    QCoro::Task<std::expected<DevToolsJumpResult, CallError>> jumpToFrame(std::string runId, std::int64_t frameNo,
                                                                          bool confirm) override {
        return m_client->jumpToFrame(std::move(runId), frameNo, confirm);
    }

private:
    QCoro::Task<void> relay(std::shared_ptr<GatewayStream<DevToolsEvent>> upstream, StreamSink<DevToolsEvent> sink) {
        while (auto element = co_await upstream->next()) {
            if (!*element || sink.isCancelled())
                break;
            if (const auto *delta = (*element)->delta()) {
                for (const auto &op : delta->ops) {
                    if (const auto *update = std::get_if<DevToolsDeltaOp::UpdateProps>(&op.value)) {
                        if (const auto it = update->props.find("emittedAtNs"); it != update->props.end())
                            stampMsBySeq[delta->seq] = *it->second.asNumber() / 1e6;
                    }
                }
            }
            sink.yield(std::move(**element));
        }
        // The scale stream ends after its deltas; the store would reconnect
        // and be streamed the run again. Left open, the window stays as the
        // run left it, for its idle frames.
    }
    std::shared_ptr<DevToolsClient> m_client;
};

} // namespace livetreebench
