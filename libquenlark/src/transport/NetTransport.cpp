#include "transport/NetTransport.h"

#include "transport/StreamKey.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>

namespace quenlark::transport {

using core::CoreError;

namespace {
// How long a writer with nothing to do waits for the next write before it ends.
constexpr auto writerIdleLifetime = std::chrono::seconds(10);
// A poller reads its next response only once the session has stored the rows
// of the last one (its sink says the session lets rows go once stored), so a
// catch-up holds one response body in memory besides the cache. Before that
// it waits for the queue to hold less than this of rows.
constexpr size_t queuedRowBytesLimit = 1 << 20;
} // namespace

NetTransport::NetTransport(core::Endpoints endpoints, BearerHook bearer, NetTimeouts timeouts)
    : m_endpoints(std::move(endpoints)), m_bearer(std::move(bearer)), m_timeouts(timeouts),
      m_terminals(
          m_endpoints.terminal, m_endpoints.baseUrl, m_bearer,
          [this](Message message) { pushMessage(std::move(message)); }, m_timeouts.terminal) {}

NetTransport::~NetTransport() {
    m_closing.store(true, std::memory_order_release);
    std::vector<std::unique_ptr<ShapeStream>> streams;
    std::list<std::unique_ptr<WriteThread>> writes;
    std::deque<WriteJob> unstarted;
    {
        std::lock_guard lock(m_mutex);
        streams.swap(m_streams);
        writes.swap(m_writes);
        unstarted.swap(m_pendingWrites);
    }
    m_writeWake.notify_all();
    for (size_t i = 0; i < unstarted.size(); ++i)
        m_queue.unreserve(); // never sent, never acknowledged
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
            ShapeSink(
                handle, [this](Message message) { pushMessage(std::move(message)); },
                [this, stop = &stream->stop] { m_queue.waitForRoom(queuedRowBytesLimit, *stop); }, true,
                [this](std::vector<Message> &messages) { m_queue.pushAll(messages); }),
            stream->cursors, stream->stop, stream->cancel);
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
        bool handedOver = false; // to a queued job, which will use it
        ~Reservation() {
            if (!handedOver)
                queue.unreserve();
        }
    } reservation{m_queue};
    try {
        uint64_t futureId;
        WriteThread *writer = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_closing.load(std::memory_order_acquire))
                return std::unexpected(CoreError::TransportError);
            futureId = m_nextFuture++;
            m_pendingWrites.push_back(WriteJob{futureId, std::string(kind), std::move(payload)});
            if (m_pendingWrites.size() > m_idleWriters) {
                // Every writer is busy: one more, recorded before it starts so
                // that the shutdown always waits for it.
                try {
                    m_writes.push_back(std::make_unique<WriteThread>());
                } catch (const std::bad_alloc &) {
                    m_pendingWrites.pop_back();
                    throw;
                }
                writer = m_writes.back().get();
            }
            reservation.handedOver = true; // the job carries it now
        }
        if (!writer) {
            m_writeWake.notify_one(); // a waiting writer takes it
            return futureId;
        }
        if (writer->thread.start([this, writer] { writerMain(*writer); }))
            return futureId;
        std::lock_guard lock(m_mutex);
        m_writes.remove_if([writer](const auto &entry) { return entry.get() == writer; });
        const auto job = std::find_if(m_pendingWrites.begin(), m_pendingWrites.end(),
                                      [futureId](const WriteJob &j) { return j.futureId == futureId; });
        if (job == m_pendingWrites.end())
            return futureId; // another writer took it meanwhile and will answer it
        m_pendingWrites.erase(job);
        m_queue.unreserve();
        return std::unexpected(CoreError::TransportError);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

void NetTransport::writerMain(WriteThread &writer) {
    std::optional<WriteContext> context;
    try {
        context.emplace(
            m_endpoints.base, m_bearer, [this](Message message) { pushMessage(std::move(message)); }, m_timeouts.write,
            &writer.cancel, [this](WriteAck ack) { m_queue.pushReserved(std::move(ack)); });
    } catch (const std::bad_alloc &) {
        // Without a context this writer takes nothing; it ends, and the next write starts another.
        writer.done.store(true, std::memory_order_release);
        return;
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_pendingWrites.empty()) {
            ++m_idleWriters;
            m_writeWake.wait_for(lock, writerIdleLifetime, [this] {
                return !m_pendingWrites.empty() || m_closing.load(std::memory_order_acquire);
            });
            --m_idleWriters;
        }
        if (m_pendingWrites.empty() || m_closing.load(std::memory_order_acquire))
            break;
        WriteJob job = std::move(m_pendingWrites.front());
        m_pendingWrites.pop_front();
        lock.unlock();
        runWriteJob(job, *context);
        lock.lock();
    }
    writer.done.store(true, std::memory_order_release);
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
