// The session's network transport: one poller thread per shape subscription,
// write actions on writer threads (one per write in flight; a writer that
// finishes waits a while for the next write, so a write usually starts on a
// thread that is already running), one WebSocket and reader thread per remote
// terminal (RemoteTerminals); everything they learn is queued as messages
// that the session's tick drains.
//
// Threads: operations from application threads and the tick; pushes from the
// transport's own threads. One mutex guards the counters and registries; the
// queue has its own. Neither is held while a thread starts, is joined, or
// does network I/O. Unsubscribe and destruction interrupt requests in flight
// (CancelToken) and so return promptly.
#pragma once

#include "transport/CancelToken.h"
#include "transport/MessageQueue.h"
#include "transport/NetThread.h"
#include "transport/NetTransportFactory.h"
#include "transport/RemoteTerminals.h"
#include "transport/ShapePoller.h"
#include "transport/Transport.h"
#include "transport/WriteJob.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace quenlark::transport {

struct NetTimeouts {
    PollerTimeouts poll;
    ConnectionTimeouts write;
    ConnectionTimeouts terminal; // connect and handshake; a terminal's reads wait without a deadline
};

class NetTransport final : public Transport {
public:
    NetTransport(core::Endpoints endpoints, BearerHook bearer, NetTimeouts timeouts = {});
    ~NetTransport() override; // the shutdown: stops and joins every thread, frees undelivered messages

    core::CoreResult<uint64_t> subscribe(std::string_view shape, std::string_view paramsJson) override;
    core::CoreResult<void> unsubscribe(uint64_t stream) override;
    core::CoreResult<uint64_t> write(std::string_view kind, core::WritePayload payload) override;
    core::CoreResult<uint64_t> attachPty(std::string_view remoteSessionId) override;
    core::CoreResult<void> ptyWrite(uint64_t terminal, std::span<const uint8_t> bytes) override;
    core::CoreResult<void> ptyResize(uint64_t terminal, uint16_t cols, uint16_t rows) override;
    core::CoreResult<void> detachPty(uint64_t terminal) override;
    core::CoreResult<void> drain(std::vector<Message> &out) override;
    void setArrivalSignal(ArrivalSignal *signal) override { m_queue.setArrivalSignal(signal); }

    // Any transport thread.
    void pushMessage(Message message) { m_queue.push(std::move(message)); }

private:
    struct ShapeStream {
        uint64_t handle = 0;
        std::atomic<bool> stop{false};
        CancelToken cancel;
        NullCursorStore cursors;
        std::unique_ptr<ShapePoller> poller;
        NetThread thread;
    };
    struct WriteThread {
        CancelToken cancel; // cancelled only by the shutdown
        std::atomic<bool> done{false};
        NetThread thread;
    };

    // Joins write threads that have finished (outside the lock).
    void reapFinishedWrites();
    // A writer's body: runs queued writes until none comes for a while or
    // the transport closes.
    void writerMain(WriteThread &writer);

    const core::Endpoints m_endpoints;
    const BearerHook m_bearer;
    const NetTimeouts m_timeouts;
    std::atomic<bool> m_closing{false};

    std::mutex m_mutex; // guards the counters and both registries
    uint64_t m_nextStream = 1;
    uint64_t m_nextFuture = 1;
    std::vector<std::unique_ptr<ShapeStream>> m_streams;
    std::list<std::unique_ptr<WriteThread>> m_writes; // in start order
    std::deque<WriteJob> m_pendingWrites;             // each holds a reserved ack in m_queue
    size_t m_idleWriters = 0;                         // writers waiting on m_writeWake
    std::condition_variable m_writeWake;              // a write queued, or closing

    MessageQueue m_queue;
    // After the queue: destroyed first, so its readers stop before the queue goes.
    RemoteTerminals m_terminals;
};

} // namespace quenlark::transport
