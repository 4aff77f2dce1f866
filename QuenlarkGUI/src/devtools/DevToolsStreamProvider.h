#pragma once
// Where a live-run store gets a run's dev-tools events, the snapshot of a run
// at a frame and the jump (rewind) of a run to a frame. The dev-tools client
// implements it over the engine gateway; tests script their own. Main thread.

#include "devtools/DevToolsEvent.h"
#include "devtools/DevToolsJumpResult.h"
#include "gateway/CallError.h"
#include "gateway/GatewayStream.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

class DevToolsStreamProvider {
public:
    virtual ~DevToolsStreamProvider() = default;

    // The run's event stream, resuming after `afterSeq` when given. Returns at once.
    virtual GatewayStream<DevToolsEvent> streamDevTools(std::string runId, std::optional<std::int64_t> afterSeq) = 0;
    // The snapshot of a frame (absent: the latest).
    virtual QCoro::Task<std::expected<DevToolsSnapshot, CallError>>
    getDevToolsSnapshot(std::string runId, std::optional<std::int64_t> frameNo) = 0;
    virtual QCoro::Task<std::expected<DevToolsJumpResult, CallError>>
    jumpToFrame(std::string runId, std::int64_t frameNo, bool confirm) = 0;
};

} // namespace Quenlark
