// One write action on its own thread: resolve the route, send the payload as
// a JSON request to the base endpoint, and queue exactly one write ack for
// its future id (followed by an auth-expired message when the credentials
// are missing or refused).
#pragma once

#include "base/Endpoint.h"
#include "base/JsonMembers.h"
#include "transport/Connection.h"
#include "transport/Message.h"
#include "transport/NetTransportFactory.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quenlark::transport {

class CancelToken;

struct WriteJob {
    uint64_t futureId = 0;
    std::string kind;
    core::WritePayload payload;
};

struct WriteContext {
    core::Endpoint endpoint; // the base endpoint
    BearerHook bearer;
    std::function<void(Message)> push;
    ConnectionTimeouts timeouts;
    CancelToken *cancel = nullptr;
    // Queues the job's one acknowledgement into room reserved before the job
    // started; when unset the acknowledgement goes through `push`.
    std::function<void(WriteAck)> pushAck = {};
};

// The thread body.
void runWriteJob(const WriteJob &job, const WriteContext &context);

} // namespace quenlark::transport
