#include "transport/NetTransport.h"

#include "transport/StreamKey.h"

#include <new>

namespace quenlark::transport {

using core::CoreError;

NetTransport::NetTransport(core::Endpoints endpoints, BearerHook bearer, NetTimeouts timeouts)
    : m_endpoints(std::move(endpoints)), m_bearer(std::move(bearer)), m_timeouts(timeouts),
      m_terminals(
          m_endpoints.terminal, m_endpoints.baseUrl, m_bearer,
          [this](Message message) { pushMessage(std::move(message)); }, m_timeouts.terminal) {}

NetTransport::~NetTransport() {
    m_closing.store(true, std::memory_order_release);
    std::vector<std::unique_ptr<ShapeStream>> streams;
    std::list<std::unique_ptr<WriteThread>> writes;
    {
        std::lock_guard lock(m_mutex);
        streams.swap(m_streams);
        writes.swap(m_writes);
    }
    // Requests in flight are interrupted rather than awaited, so that a
    // service that holds a request for ever cannot hold up the shutdown.
    for (auto &write : writes)
        write->cancel.cancel();
    for (auto &stream : streams) {
        stream->stop.store(true, std::memory_order_release);
        stream->cancel.cancel();
    }
    for (auto &write : writes)
        write->thread.join();
    for (auto &stream : streams)
        stream->thread.join();
    // Messages still queued are freed with the queue, undelivered.
}

core::CoreResult<uint64_t> NetTransport::subscribe(std::string_view shape, std::string_view paramsJson) {
    uint64_t handle;
    {
        std::lock_guard lock(m_mutex);
        if (m_closing.load(std::memory_order_acquire))
            return std::unexpected(CoreError::TransportError);
        handle = m_nextStream++;
    }
    try {
        auto stream = std::make_unique<ShapeStream>();
        stream->handle = handle;
        PollerConfig config{std::string(shape), std::string(paramsJson), streamKey(shape, paramsJson),
                            m_endpoints.shape, m_timeouts.poll};
        stream->poller = std::make_unique<ShapePoller>(
            std::move(config), m_bearer,
            ShapeSink(handle, [this](Message message) { pushMessage(std::move(message)); }), stream->cursors,
            stream->stop, stream->cancel);
        ShapePoller *poller = stream->poller.get();
        if (!stream->thread.start([poller] { poller->run(); }))
            return std::unexpected(CoreError::TransportError);
        std::lock_guard lock(m_mutex);
        if (m_closing.load(std::memory_order_acquire)) {
            stream->stop.store(true, std::memory_order_release);
            stream->cancel.cancel();
            return std::unexpected(CoreError::TransportError); // the stream's destructor joins its thread
        }
        m_streams.push_back(std::move(stream));
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
    return handle;
}

core::CoreResult<void> NetTransport::unsubscribe(uint64_t streamHandle) {
    std::unique_ptr<ShapeStream> stream;
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < m_streams.size(); ++i) {
            if (m_streams[i]->handle == streamHandle) {
                stream = std::move(m_streams[i]);
                m_streams[i] = std::move(m_streams.back()); // the last entry takes its place
                m_streams.pop_back();
                break;
            }
        }
    }
    if (stream) {
        stream->stop.store(true, std::memory_order_release);
        stream->cancel.cancel();
        stream->thread.join();
    }
    return {};
}

void NetTransport::reapFinishedWrites() {
    std::list<std::unique_ptr<WriteThread>> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_writes.begin(); it != m_writes.end();) {
            auto next = std::next(it);
            if ((*it)->done.load(std::memory_order_acquire))
                finished.splice(finished.end(), m_writes, it);
            it = next;
        }
    }
    // Destroying them joins threads that have already ended.
}

core::CoreResult<uint64_t> NetTransport::write(std::string_view kind, core::WritePayload payload) {
    reapFinishedWrites();
    // The acknowledgement's room is taken before anything is sent, so that a
    // write that goes out is always answered, even when memory runs short later.
    if (!m_queue.reserve())
        return std::unexpected(CoreError::OutOfMemory);
    struct Reservation {
        MessageQueue &queue;
        bool handedOver = false; // to a started job, which will use it
        ~Reservation() {
            if (!handedOver)
                queue.unreserve();
        }
    } reservation{m_queue};
    try {
        WriteThread *thread;
        uint64_t futureId;
        {
            std::lock_guard lock(m_mutex);
            if (m_closing.load(std::memory_order_acquire))
                return std::unexpected(CoreError::TransportError);
            futureId = m_nextFuture++;
            // Recorded before it starts, so the shutdown always waits for it.
            m_writes.push_back(std::make_unique<WriteThread>());
            thread = m_writes.back().get();
        }
        WriteJob job{futureId, std::string(kind), std::move(payload)};
        WriteContext context{
            m_endpoints.base, m_bearer,        [this](Message message) { pushMessage(std::move(message)); },
            m_timeouts.write, &thread->cancel, [this](WriteAck ack) { m_queue.pushReserved(std::move(ack)); }};
        const bool started = thread->thread.start([job = std::move(job), context = std::move(context), thread] {
            runWriteJob(job, context);
            thread->done.store(true, std::memory_order_release);
        });
        if (!started) {
            std::lock_guard lock(m_mutex);
            m_writes.remove_if([thread](const auto &entry) { return entry.get() == thread; });
            return std::unexpected(CoreError::TransportError);
        }
        reservation.handedOver = true;
        return futureId;
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

core::CoreResult<uint64_t> NetTransport::attachPty(std::string_view remoteSessionId) {
    if (m_closing.load(std::memory_order_acquire))
        return std::unexpected(CoreError::TransportError);
    return m_terminals.attach(remoteSessionId);
}

core::CoreResult<void> NetTransport::ptyWrite(uint64_t terminal, std::span<const uint8_t> bytes) {
    if (m_closing.load(std::memory_order_acquire))
        return std::unexpected(CoreError::TransportError);
    return m_terminals.write(terminal, bytes);
}

core::CoreResult<void> NetTransport::ptyResize(uint64_t terminal, uint16_t cols, uint16_t rows) {
    if (m_closing.load(std::memory_order_acquire))
        return std::unexpected(CoreError::TransportError);
    return m_terminals.resize(terminal, cols, rows);
}

core::CoreResult<void> NetTransport::detachPty(uint64_t terminal) { return m_terminals.detach(terminal); }

core::CoreResult<void> NetTransport::drain(std::vector<Message> &out) {
    try {
        m_queue.drainInto(out);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
    return {};
}

core::CoreResult<std::unique_ptr<Transport>> createNetTransport(const core::Endpoints &endpoints, BearerHook bearer) {
    try {
        return std::make_unique<NetTransport>(endpoints, std::move(bearer));
    } catch (const std::bad_alloc &) {
        return std::unexpected(core::CoreError::TransportError);
    }
}

} // namespace quenlark::transport
