#include "core/Session.h"

#include "base/Warning.h"
#include "cache/Cache.h"
#include "core/Core.h"
#include "transport/MemoryTransport.h"
#include "transport/NetTransportFactory.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace quenlark::core {

using shape::ShapeKind;

namespace {
std::string errorText(CoreError error) { return "error." + std::string(coreErrorName(error)); }
} // namespace

Session::Session(Core &core, SessionConfig config, std::unique_ptr<cache::Cache> cache,
                 std::unique_ptr<transport::Transport> transport, transport::MemoryTransport *memory)
    : m_core(core), m_config(std::move(config)), m_cache(std::move(cache)), m_transport(std::move(transport)),
      m_memoryTransport(memory) {
    m_transport->setArrivalSignal(&m_arrival);
}

Session::~Session() = default;

CoreResult<Session *> Session::create(Core &core, SessionConfig config) {
    try {
        auto cache = cache::Cache::open(":memory:");
        if (!cache)
            return std::unexpected(cache.error());

        std::unique_ptr<transport::Transport> transport;
        transport::MemoryTransport *memory = nullptr;
        if (core.usesMemoryTransport()) {
            auto owned = std::make_unique<transport::MemoryTransport>();
            memory = owned.get();
            transport = std::move(owned);
        } else {
            auto endpoints = resolveEndpoints(config.baseUrl, config.shapeProxyUrl, config.wsPtyUrl);
            if (!endpoints)
                return std::unexpected(CoreError::TransportError);
            auto net = transport::createNetTransport(*endpoints, [&core] { return core.fetchBearer(); });
            if (!net)
                return std::unexpected(CoreError::TransportError);
            transport = std::move(*net);
        }

        auto *session = new Session(core, std::move(config), std::move(*cache), std::move(transport), memory);
        try {
            session->m_tickThread = std::thread([session] { session->tickThreadMain(); });
        } catch (...) {
            delete session; // shuts the transport down and closes the cache
            return std::unexpected(CoreError::TransportError);
        }
        session->m_tickThreadId = session->m_tickThread.get_id();
        return session;
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

void Session::stopTickThread() {
    m_stop.store(true, std::memory_order_release);
    m_arrival.notify();
    if (m_tickThread.joinable())
        m_tickThread.join();
}

void Session::destroy(Session *session) {
    if (std::this_thread::get_id() == session->m_tickThreadId) {
        // Joining ourselves would never finish: the tick thread completes the
        // destruction once the pass that called back into us has returned.
        // Leaving the core's list now keeps quenlark_core_free away from it.
        session->m_core.removeSession(session);
        session->m_core.deferredDestroyStarted();
        session->m_destroyOnTickExit.store(true);
        session->m_stop.store(true);
        return;
    }
    session->finishDestroy();
}

void Session::finishDestroy() {
    stopTickThread();
    {
        std::lock_guard lock(m_stateMutex);
        m_subscriptions.clear();
        m_terminals.clear();
        m_echoes.clear();
    }
    m_transport.reset(); // stops its threads, frees undelivered messages
    m_cache.reset();
    m_core.removeSession(this);
    delete this;
}

void Session::tickThreadMain() {
    using namespace std::chrono_literals;
    while (!m_stop.load(std::memory_order_acquire)) {
        // Taken before the drain: whatever is queued during the pass wakes
        // the next wait at once and is applied by the next pass, together.
        m_arrival.consume();
        tick();
        if (m_stop.load(std::memory_order_acquire))
            break;
        m_arrival.wait(5ms, m_stop);
    }
    if (m_destroyOnTickExit.load()) {
        Core &core = m_core;
        m_tickThread.detach();
        finishDestroy();
        core.deferredDestroyFinished(); // the last touch: the core may go right after
    }
}

void Session::setEventCallback(quenlark_core_event_fn callback, void *user) {
    if (!callback)
        return;
    std::lock_guard lock(m_stateMutex);
    m_eventCallback = callback;
    m_eventUser = user;
}

void Session::emitEvent(uint32_t kind, const char *json) {
    quenlark_core_event_fn callback;
    void *user;
    {
        std::lock_guard lock(m_stateMutex);
        callback = m_eventCallback;
        user = m_eventUser;
    }
    if (callback)
        callback(user, kind, json);
}

void Session::emitText(uint32_t kind, const std::string &text) { emitEvent(kind, text.c_str()); }

CoreResult<uint64_t> Session::subscribe(std::string_view shapeName, std::string_view paramsJson) {
    const auto kind = shape::parseShape(shapeName);
    if (!kind)
        return std::unexpected(CoreError::UnknownShape);
    const auto rowId = m_cache->insertSubscription(shapeName, paramsJson);
    if (!rowId)
        return std::unexpected(CoreError::CacheError);
    // Opening the stream and recording it under the state mutex: a network
    // stream sends its first request at once, and the apply pass looks its
    // rows and cursor up under this mutex too, so they can never be applied
    // (and dropped as nobody's) before the record exists.
    std::unique_lock lock(m_stateMutex);
    const auto stream = m_transport->subscribe(shapeName, paramsJson);
    if (!stream) {
        lock.unlock();
        (void)m_cache->deleteSubscription(*rowId);
        return std::unexpected(CoreError::TransportError);
    }
    try {
        Subscription record{0, *rowId, *stream, std::string(shapeName), std::string(paramsJson), *kind};
        record.handle = m_nextSubscription++;
        m_subscriptions.push_back(std::move(record));
        return m_subscriptions.back().handle;
    } catch (const std::bad_alloc &) {
        // Stopping a stream may wait for its request in flight: not under the lock.
        lock.unlock();
        if (auto stopped = m_transport->unsubscribe(*stream); !stopped) {
            try {
                writeWarningLine("warning: subscribe cleanup failed for " + std::string(shapeName) + ": " +
                                 errorText(stopped.error()));
            } catch (...) {
            }
        }
        (void)m_cache->deleteSubscription(*rowId);
        return std::unexpected(CoreError::OutOfMemory);
    }
}

CoreResult<void> Session::unsubscribe(uint64_t handle) {
    uint64_t stream;
    {
        std::lock_guard lock(m_stateMutex);
        const auto it = std::find_if(m_subscriptions.begin(), m_subscriptions.end(),
                                     [handle](const Subscription &s) { return s.handle == handle; });
        if (it == m_subscriptions.end())
            return std::unexpected(CoreError::InvalidArgument);
        stream = it->stream;
        const int64_t rowId = it->rowId;
        const shape::ShapeKind shape = it->shape;
        // The last record takes the removed one's place.
        if (it != m_subscriptions.end() - 1)
            *it = std::move(m_subscriptions.back());
        m_subscriptions.pop_back();
        if (!shapeShared(shape))
            m_rowStamps[static_cast<size_t>(shape)].clear(); // one stream left: its rows come in order
        // Still under the state mutex, so an apply pass cannot store a row for
        // this subscription between the lookup and the clean-up.
        if (auto cleaned = m_cache->deleteSubscription(rowId); !cleaned)
            writeWarningLine("warning: unsubscribe cache cleanup failed for handle " + std::to_string(handle) + ": " +
                             errorText(cleaned.error()));
    }
    // Stopping a stream may wait for its request in flight; no lock is held
    // meanwhile, so events keep flowing. Its late rows find no subscription.
    if (auto stopped = m_transport->unsubscribe(stream); !stopped)
        writeWarningLine("warning: unsubscribe transport cleanup failed for handle " + std::to_string(handle) + ": " +
                         errorText(stopped.error()));
    return {};
}

CoreResult<void> Session::setPinned(uint64_t handle, bool pinned) {
    std::lock_guard lock(m_stateMutex);
    const auto it = std::find_if(m_subscriptions.begin(), m_subscriptions.end(),
                                 [handle](const Subscription &s) { return s.handle == handle; });
    if (it == m_subscriptions.end())
        return std::unexpected(CoreError::InvalidArgument);
    if (!m_cache->setPinned(it->rowId, pinned))
        return std::unexpected(CoreError::CacheError);
    return {};
}

CoreResult<std::string> Session::queryCache(std::string_view table, int32_t limit, int32_t offset) {
    const auto kind = shape::parseShape(table);
    if (!kind)
        return std::unexpected(CoreError::UnknownShape);
    auto rows = m_cache->queryRows(*kind, limit, offset);
    if (!rows)
        return std::unexpected(CoreError::CacheError);
    return rows;
}

CoreResult<std::string> Session::queryNewest(std::string_view table, int32_t limit) {
    const auto kind = shape::parseShape(table);
    if (!kind)
        return std::unexpected(CoreError::UnknownShape);
    auto rows = m_cache->queryNewestRows(*kind, limit);
    if (!rows)
        return std::unexpected(CoreError::CacheError);
    return rows;
}

CoreResult<void> Session::wipe() {
    if (!m_cache->wipe())
        return std::unexpected(CoreError::CacheError);
    return {};
}

CoreResult<uint64_t> Session::write(std::string_view kind, std::string_view payloadJson) {
    // The payload is parsed once, before any lock is taken; the echo plan and
    // the transport's route both read the parsed members.
    WritePayload payload;
    std::optional<EchoPlan> plan;
    try {
        payload = WritePayload::parse(payloadJson);
        plan = echoPlanFor(kind, payload.members);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
    // Sending and registering under the state mutex: the apply pass settles
    // acknowledgements under it too, so an acknowledgement can never be
    // applied before its echo exists.
    std::lock_guard lock(m_stateMutex);
    const auto futureId = m_transport->write(kind, std::move(payload));
    if (!futureId)
        return std::unexpected(CoreError::TransportError);
    if (plan) {
        try {
            m_echoes.add(*futureId, std::move(*plan));
        } catch (const std::bad_alloc &) {
        }
    }
    return *futureId;
}

CoreResult<uint64_t> Session::attachPty(std::string_view remoteSessionId) {
    {
        std::lock_guard lock(m_stateMutex);
        ++m_attachesInFlight;
    }
    const auto stream = m_transport->attachPty(remoteSessionId);
    std::unique_lock lock(m_stateMutex);
    --m_attachesInFlight;
    if (!stream)
        return std::unexpected(CoreError::TransportError);
    try {
        m_terminals.reserve(m_terminals.size() + 1);
        const uint64_t id = m_nextTerminal++;
        m_terminals.push_back({id, *stream});
        return id;
    } catch (const std::bad_alloc &) {
        // No record, so no event of this stream could ever reach the caller: stop it now.
        lock.unlock();
        (void)m_transport->detachPty(*stream);
        return std::unexpected(CoreError::OutOfMemory);
    }
}

CoreResult<void> Session::ptyWrite(uint64_t terminalId, std::span<const uint8_t> bytes) {
    uint64_t stream;
    {
        std::lock_guard lock(m_stateMutex);
        const auto it = std::find_if(m_terminals.begin(), m_terminals.end(),
                                     [terminalId](const Terminal &t) { return t.id == terminalId; });
        if (it == m_terminals.end())
            return std::unexpected(CoreError::InvalidArgument);
        stream = it->stream;
    }
    if (!m_transport->ptyWrite(stream, bytes))
        return std::unexpected(CoreError::TransportError);
    return {};
}

CoreResult<void> Session::ptyResize(uint64_t terminalId, uint16_t cols, uint16_t rows) {
    uint64_t stream;
    {
        std::lock_guard lock(m_stateMutex);
        const auto it = std::find_if(m_terminals.begin(), m_terminals.end(),
                                     [terminalId](const Terminal &t) { return t.id == terminalId; });
        if (it == m_terminals.end())
            return std::unexpected(CoreError::InvalidArgument);
        stream = it->stream;
    }
    if (!m_transport->ptyResize(stream, cols, rows))
        return std::unexpected(CoreError::TransportError);
    return {};
}

void Session::detachPty(uint64_t terminalId) {
    std::optional<uint64_t> stream;
    {
        std::lock_guard lock(m_stateMutex);
        const auto it = std::find_if(m_terminals.begin(), m_terminals.end(),
                                     [terminalId](const Terminal &t) { return t.id == terminalId; });
        if (it != m_terminals.end()) {
            stream = it->stream;
            *it = m_terminals.back();
            m_terminals.pop_back();
        }
    }
    if (!stream)
        return;
    if (auto detached = m_transport->detachPty(*stream); !detached) {
        try {
            writeWarningLine("warning: pty detach failed for handle " + std::to_string(terminalId) + ": " +
                             errorText(detached.error()));
        } catch (...) {
        }
    }
}

} // namespace quenlark::core
