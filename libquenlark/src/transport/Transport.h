// The seam between a session and whatever carries its traffic.
//
// A session owns exactly one Transport and calls it from application threads
// (operations 1-7, possibly concurrently) and from its tick (drain). The
// transport never calls into the session: everything it learns becomes a
// Message in its queue. Destroying the transport is its shutdown: it stops and
// joins its own threads and frees undelivered messages; the session destroys
// it only after its tick thread has ended and no call is in flight.
//
// Identifiers (stream handles, future ids, terminal handles) are chosen by the
// implementation, count from 1 and are never reused within one transport.
#pragma once

#include "base/CoreError.h"
#include "base/JsonMembers.h"
#include "transport/ArrivalSignal.h"
#include "transport/Message.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quenlark::transport {

class Transport {
public:
    virtual ~Transport() = default;

    // Texts are views valid only for the call; implementations copy what they keep.
    virtual core::CoreResult<uint64_t> subscribe(std::string_view shape, std::string_view paramsJson) = 0;
    virtual core::CoreResult<void> unsubscribe(uint64_t stream) = 0;
    virtual core::CoreResult<uint64_t> write(std::string_view kind, core::WritePayload payload) = 0;
    virtual core::CoreResult<uint64_t> attachPty(std::string_view remoteSessionId) = 0;
    virtual core::CoreResult<void> ptyWrite(uint64_t terminal, std::span<const uint8_t> bytes) = 0;
    virtual core::CoreResult<void> ptyResize(uint64_t terminal, uint16_t cols, uint16_t rows) = 0;
    virtual core::CoreResult<void> detachPty(uint64_t terminal) = 0;
    // Moves every message queued since the last drain to the end of `out`, in
    // queue order. On error `out` may hold the messages moved so far.
    virtual core::CoreResult<void> drain(std::vector<Message> &out) = 0;
    // Every message queued from now on notifies `signal`; set once, before
    // the first operation.
    virtual void setArrivalSignal(ArrivalSignal *signal) = 0;
};

} // namespace quenlark::transport
