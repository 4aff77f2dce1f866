#include "transport/MemoryTransport.h"

#include "base/JsonString.h"

#include <new>

namespace quenlark::transport {

using core::CoreError;
using core::CoreResult;

uint64_t MemoryTransport::open(uint64_t &counter, const std::function<void(uint64_t)> &hook) {
    uint64_t handle;
    {
        std::lock_guard lock(m_mutex);
        handle = counter++;
    }
    if (hook)
        hook(handle);
    return handle;
}

CoreResult<uint64_t> MemoryTransport::subscribe(std::string_view, std::string_view) {
    return open(m_nextStream, onSubscribe);
}

CoreResult<void> MemoryTransport::unsubscribe(uint64_t) { return {}; }

CoreResult<uint64_t> MemoryTransport::write(std::string_view kind, core::WritePayload payload) {
    std::lock_guard lock(m_mutex);
    try {
        m_writes.push_back({m_nextFuture, std::string(kind), std::move(payload.json)});
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
    return m_nextFuture++;
}

CoreResult<uint64_t> MemoryTransport::attachPty(std::string_view) { return open(m_nextTerminal, onAttach); }

CoreResult<void> MemoryTransport::ptyWrite(uint64_t terminal, std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    try {
        m_ptyWrites.push_back({terminal, std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size())});
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
    return {};
}

CoreResult<void> MemoryTransport::ptyResize(uint64_t terminal, uint16_t cols, uint16_t rows) {
    std::lock_guard lock(m_mutex);
    try {
        m_resizes.push_back({terminal, cols, rows});
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
    return {};
}

CoreResult<void> MemoryTransport::detachPty(uint64_t) { return {}; }

CoreResult<void> MemoryTransport::drain(std::vector<Message> &out) {
    try {
        m_queue.drainInto(out);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
    return {};
}

void MemoryTransport::push(Message message) { m_queue.push(std::move(message)); }

std::string MemoryTransport::recordedJson() const {
    std::lock_guard lock(m_mutex);
    std::string out = "{\"writes\":[";
    for (size_t i = 0; i < m_writes.size(); ++i) {
        const auto &w = m_writes[i];
        out += (i ? ",{\"future_id\":" : "{\"future_id\":") + std::to_string(w.futureId) + ",\"kind\":";
        core::appendJsonString(out, w.kind);
        out += ",\"payload\":";
        core::appendJsonString(out, w.payload);
        out += "}";
    }
    out += "],\"pty_writes\":[";
    for (size_t i = 0; i < m_ptyWrites.size(); ++i) {
        const auto &w = m_ptyWrites[i];
        out += (i ? ",{\"handle\":" : "{\"handle\":") + std::to_string(w.terminal) + ",\"bytes\":";
        core::appendJsonString(out, w.bytes);
        out += "}";
    }
    out += "],\"resizes\":[";
    for (size_t i = 0; i < m_resizes.size(); ++i) {
        const auto &r = m_resizes[i];
        out += (i ? ",{\"handle\":" : "{\"handle\":") + std::to_string(r.terminal) +
               ",\"cols\":" + std::to_string(r.cols) + ",\"rows\":" + std::to_string(r.rows) + "}";
    }
    out += "]}";
    return out;
}

} // namespace quenlark::transport
