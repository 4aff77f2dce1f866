// A transport without network or threads: it hands out identifiers, records
// what it is asked to do, and delivers only what is pushed into its queue.
// Used when the core's memory-transport flag is set (tests, the driver).
#pragma once

#include "transport/MessageQueue.h"
#include "transport/Transport.h"

#include <functional>
#include <mutex>
#include <string>

namespace quenlark::transport {

class MemoryTransport final : public Transport {
public:
    struct RecordedWrite {
        uint64_t futureId;
        std::string kind;
        std::string payload;
    };
    struct RecordedPtyWrite {
        uint64_t terminal;
        std::string bytes;
    };
    struct RecordedResize {
        uint64_t terminal;
        uint16_t cols;
        uint16_t rows;
    };

    core::CoreResult<uint64_t> subscribe(std::string_view shape, std::string_view paramsJson) override;
    core::CoreResult<void> unsubscribe(uint64_t stream) override;
    core::CoreResult<uint64_t> write(std::string_view kind, core::WritePayload payload) override;
    core::CoreResult<uint64_t> attachPty(std::string_view remoteSessionId) override;
    core::CoreResult<void> ptyWrite(uint64_t terminal, std::span<const uint8_t> bytes) override;
    core::CoreResult<void> ptyResize(uint64_t terminal, uint16_t cols, uint16_t rows) override;
    core::CoreResult<void> detachPty(uint64_t terminal) override;
    core::CoreResult<void> drain(std::vector<Message> &out) override;
    void setArrivalSignal(ArrivalSignal *signal) override { m_queue.setArrivalSignal(signal); }

    // Queues a message as a transport thread would (tests only).
    void push(Message message);
    // The recordings as one JSON object text (tests only).
    std::string recordedJson() const;
    // Called inside subscribe with the new handle, where a network stream
    // sends its first request (tests only; set before any subscribe).
    std::function<void(uint64_t)> onSubscribe;
    // Called inside attachPty with the new handle, where a network terminal
    // starts its reader (tests only; set before any attach).
    std::function<void(uint64_t)> onAttach;

private:
    // The next handle of `counter`, handed to `hook` before it is returned.
    uint64_t open(uint64_t &counter, const std::function<void(uint64_t)> &hook);

    mutable std::mutex m_mutex; // guards the counters and recordings
    uint64_t m_nextStream = 1;
    uint64_t m_nextFuture = 1;
    uint64_t m_nextTerminal = 1;
    std::vector<RecordedWrite> m_writes;
    std::vector<RecordedPtyWrite> m_ptyWrites;
    std::vector<RecordedResize> m_resizes;
    MessageQueue m_queue;
};

} // namespace quenlark::transport
