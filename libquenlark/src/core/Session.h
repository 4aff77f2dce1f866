// The object behind a session handle: configuration, cache, transport, the
// session's lists and its tick thread.
//
// Threads: application threads call the public operations (any of them, at
// once); the tick thread runs tick() every 5 ms; the transport's threads never
// touch the session. Locks, always taken in this order: m_tickMutex (a whole
// apply pass), m_stateMutex (lists, counters, event callback), the cache's
// mutex (innermost). The event callback runs with only m_tickMutex held.
#pragma once

#include "base/CoreError.h"
#include "core/EchoRegistry.h"
#include "quenlark_core.h"
#include "shape/ShapeKind.h"
#include "transport/ArrivalSignal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quenlark::cache {
class Cache;
}
namespace quenlark::transport {
class Transport;
class MemoryTransport;
struct RowUpsert;
struct RowDelete;
struct Cursor;
struct MustRefetch;
struct WriteAck;
struct ShapeFailed;
struct ShapeSynced;
} // namespace quenlark::transport

namespace quenlark::core {

class Core;

struct SessionConfig {
    std::string engineId;
    std::string baseUrl;
    std::optional<std::string> shapeProxyUrl;
    std::optional<std::string> wsPtyUrl;
    std::optional<std::string> cacheDir; // kept, unused: the cache lives in memory
    int32_t cacheMaxMb = 0;              // kept, unused: the cache has no size limit
};

class Session {
public:
    // Opens the cache, creates the transport (the memory transport when the
    // core's flag is set) and starts the tick thread.
    static CoreResult<Session *> create(Core &core, SessionConfig config);
    // Stops the tick thread, shuts the transport down (undelivered messages are
    // freed, no events), closes the cache and leaves the core's list. Called on
    // the tick thread itself (the event callback dropped the last reference),
    // it hands the rest of the destruction to that thread after its pass.
    static void destroy(Session *session);

    void setEventCallback(quenlark_core_event_fn callback, void *user);
    // One apply pass (see SessionApply.cpp).
    void tick();

    CoreResult<uint64_t> subscribe(std::string_view shapeName, std::string_view paramsJson);
    CoreResult<void> unsubscribe(uint64_t handle);
    CoreResult<void> setPinned(uint64_t handle, bool pinned);
    CoreResult<std::string> queryCache(std::string_view table, int32_t limit, int32_t offset);
    CoreResult<std::string> queryNewest(std::string_view table, int32_t limit);
    CoreResult<void> wipe();

    CoreResult<uint64_t> write(std::string_view kind, std::string_view payloadJson);

    CoreResult<uint64_t> attachPty(std::string_view remoteSessionId);
    CoreResult<void> ptyWrite(uint64_t terminalId, std::span<const uint8_t> bytes);
    CoreResult<void> ptyResize(uint64_t terminalId, uint16_t cols, uint16_t rows);
    // Removes the terminal and stops its stream; failures become a warning.
    void detachPty(uint64_t terminalId);

    // The handle that exposes this session, so the core can close it when it
    // is freed with the session still connected. Guarded by the core's mutex.
    quenlark_core_session *handle = nullptr;

    const SessionConfig &config() const { return m_config; }
    // Non-null when the session runs on the memory transport (tests).
    transport::MemoryTransport *memoryTransport() const { return m_memoryTransport; }
    cache::Cache &cache() const { return *m_cache; }

private:
    struct Subscription {
        uint64_t handle;
        int64_t rowId;   // its row in core_subscriptions
        uint64_t stream; // the transport's stream handle
        std::string shapeName;
        std::string params;
        shape::ShapeKind shape;
    };
    struct Terminal {
        uint64_t id;     // session-local, tags terminal events
        uint64_t stream; // the transport's terminal handle
    };

    Session(Core &core, SessionConfig config, std::unique_ptr<cache::Cache> cache,
            std::unique_ptr<transport::Transport> transport, transport::MemoryTransport *memory);
    ~Session();
    void stopTickThread();
    void tickThreadMain();
    void finishDestroy();

    // Apply pass steps (tick thread or quenlark_core_tick; m_tickMutex held).
    void applyUpsert(transport::RowUpsert &message);
    void applyDelete(transport::RowDelete &message);
    void applyCursor(transport::Cursor &message);
    void applyMustRefetch(transport::MustRefetch &message);
    void applyWriteAck(transport::WriteAck &message);
    void applyShapeFailed(transport::ShapeFailed &message);
    void applyShapeSynced(transport::ShapeSynced &message);
    void applyTerminalEvent(uint64_t stream, bool closed, std::string_view bytes);
    // Emits held terminal traffic whose record has appeared, in arrival order;
    // drops what no attach can still claim.
    void releaseHeldTerminalEvents();
    // The subscription rows of `stream` belong to; the first of the shape for
    // unattributed messages. m_stateMutex must be held.
    const Subscription *subscriptionFor(shape::ShapeKind shape, uint64_t stream) const;
    void emitEvent(uint32_t kind, const char *json);
    void emitText(uint32_t kind, const std::string &text);

    Core &m_core;
    SessionConfig m_config;
    std::unique_ptr<cache::Cache> m_cache;
    std::unique_ptr<transport::Transport> m_transport;
    transport::MemoryTransport *m_memoryTransport; // = m_transport when on the memory transport

    std::mutex m_stateMutex; // guards everything down to m_eventUser
    std::vector<Subscription> m_subscriptions;
    // Where in its shape log each stored row was last written, kept for a
    // shape while more than one subscription streams it: their streams run
    // apart, and one may deliver a row in a state the other has already
    // moved past.
    struct RowStamp {
        uint64_t log = 0;
        std::pair<uint64_t, uint64_t> position{};
    };
    std::array<std::unordered_map<std::string, RowStamp>, shape::shapeCount> m_rowStamps;
    // True when a second subscription streams the shape (m_stateMutex held).
    bool shapeShared(shape::ShapeKind shape) const;
    std::vector<Terminal> m_terminals;
    EchoRegistry m_echoes;
    uint64_t m_nextSubscription = 1;
    uint64_t m_nextTerminal = 1;
    // Attaches between the transport's attach and the record's append. A
    // terminal's reader starts inside the transport's attach, so its first
    // output (or its close) can be drained before the record exists.
    int m_attachesInFlight = 0;
    quenlark_core_event_fn m_eventCallback = nullptr;
    void *m_eventUser = nullptr;

    std::mutex m_tickMutex; // held for a whole apply pass
    // Terminal traffic of streams without a record while an attach was in
    // flight; touched only by the apply pass (m_tickMutex held).
    struct HeldTerminalEvent {
        uint64_t stream;
        bool closed;
        std::string bytes;
    };
    std::vector<HeldTerminalEvent> m_heldTerminalEvents;
    // The text of the shape delta being raised, reused from row to row
    // (apply pass only).
    std::string m_deltaText;
    // Cuts the wait between passes short when a message is queued or the
    // session stops. Outlives the transport, which notifies it.
    transport::ArrivalSignal m_arrival;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_destroyOnTickExit{false};
    std::thread m_tickThread;
    std::thread::id m_tickThreadId;
};

} // namespace quenlark::core
