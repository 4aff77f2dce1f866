// The apply pass: drain the transport, write rows and cursors into the cache,
// settle write echoes, and raise the session's events in message order.
#include "base/HeapHeadroom.h"
#include "base/JsonString.h"
#include "base/Warning.h"
#include "cache/Cache.h"
#include "core/EventText.h"
#include "core/Session.h"
#include "obs/Registry.h"
#include "transport/Transport.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace quenlark::core {

using shape::ShapeKind;

namespace {

// Passes storing less row text than this grow the heap as they go.
constexpr size_t heapHeadroomFromBytes = 256 * 1024;

std::string errorText(CoreError error) { return "error." + std::string(coreErrorName(error)); }

// A row the pass could not store: one warning line and one observability event.
void reportRowFailure(std::string_view op, std::string_view shapeName, CoreError error) {
    try {
        writeWarningLine("warning: row " + std::string(op) + " failed for " + std::string(shapeName) + ": " +
                         errorText(error));
        std::string fields = "{\"error\":\"" + std::string(coreErrorName(error)) + "\",\"shape\":";
        appendJsonString(fields, shapeName);
        fields += "}";
        obs::Registry::instance().record(3, "quenlark", "apply." + std::string(op), std::nullopt, fields);
    } catch (const std::bad_alloc &) {
    }
}

} // namespace

void Session::tick() {
    std::lock_guard tickLock(m_tickMutex);
    std::vector<transport::Message> messages;
    if (auto drained = m_transport->drain(messages); !drained)
        writeWarningLine("warning: transport tick failed: " + errorText(drained.error()));
    // The rows about to be stored grow the cache, allocated on this thread:
    // its heap is grown for them in one step instead of a page at a time.
    size_t rowBytes = 0;
    for (const transport::Message &message : messages)
        if (const auto *upsert = std::get_if<transport::RowUpsert>(&message))
            rowBytes += upsert->rowJson.size();
    if (rowBytes >= heapHeadroomFromBytes)
        growThreadHeap(rowBytes + rowBytes / 2); // the cache holds about 1.4 bytes per byte of row text
    // The pass's cache statements share one transaction; without one (it
    // could not begin) each commits by itself.
    const bool batched = !messages.empty() && m_cache->beginBatch();

    for (transport::Message &message : messages) {
        try {
            std::visit(
                [this](auto &m) {
                    using T = std::decay_t<decltype(m)>;
                    if constexpr (std::is_same_v<T, transport::AuthExpired>)
                        emitEvent(QUENLARK_EVENT_AUTH_EXPIRED, nullptr);
                    else if constexpr (std::is_same_v<T, transport::WriteAck>)
                        applyWriteAck(m);
                    else if constexpr (std::is_same_v<T, transport::PtyData>)
                        applyTerminalEvent(m.terminal, false, m.bytes);
                    else if constexpr (std::is_same_v<T, transport::PtyClosed>)
                        applyTerminalEvent(m.terminal, true, {});
                    else if constexpr (std::is_same_v<T, transport::RowDelete>)
                        applyDelete(m);
                    else if constexpr (std::is_same_v<T, transport::RowUpsert>)
                        applyUpsert(m);
                    else if constexpr (std::is_same_v<T, transport::Cursor>)
                        applyCursor(m);
                    else if constexpr (std::is_same_v<T, transport::MustRefetch>)
                        applyMustRefetch(m);
                    else if constexpr (std::is_same_v<T, transport::ShapeFailed>)
                        applyShapeFailed(m);
                    else if constexpr (std::is_same_v<T, transport::ShapeSynced>)
                        applyShapeSynced(m);
                },
                message);
        } catch (const std::bad_alloc &) {
            // An event text that cannot be built is dropped; the pass goes on.
        }
    }
    if (batched)
        if (auto committed = m_cache->endBatch(); !committed)
            writeWarningLine("warning: cache commit failed: " + errorText(committed.error()));
    // Every drained message is consumed (freed with `messages`), applied or not.
    releaseHeldTerminalEvents();
}

const Session::Subscription *Session::subscriptionFor(ShapeKind shape, uint64_t stream) const {
    for (const Subscription &s : m_subscriptions) {
        if (s.shape != shape)
            continue;
        if (stream == transport::unattributedStream || s.stream == stream)
            return &s;
    }
    return nullptr;
}

bool Session::shapeShared(ShapeKind shape) const {
    int n = 0;
    for (const Subscription &s : m_subscriptions)
        n += s.shape == shape;
    return n > 1;
}

void Session::applyUpsert(transport::RowUpsert &m) {
    const auto shape = shape::parseShape(m.shape);
    if (!shape)
        return;
    std::optional<uint64_t> futureId;
    quenlark_core_event_fn callback;
    void *user;
    {
        // Lookup and store under one hold of the state mutex, so an unsubscribe
        // cannot clean up between them and leave an orphaned row; the event's
        // callback is read under the same hold (one round trip per row).
        std::lock_guard lock(m_stateMutex);
        const Subscription *subscription = subscriptionFor(*shape, m.stream);
        if (!subscription)
            return;
        if (m.log != 0 && shapeShared(*shape)) {
            auto &stamps = m_rowStamps[static_cast<size_t>(*shape)];
            auto [stamp, fresh] = stamps.try_emplace(m.pk, RowStamp{m.log, m.position});
            if (!fresh && stamp->second.log == m.log && m.position < stamp->second.position) {
                // Another stream of the same log stored the row as it was later
                // on: this subscription holds it, and its text stays.
                auto held = m_cache->holdRow(*shape, subscription->rowId, m.pk);
                if (!held) {
                    m.rowJson.reset();
                    reportRowFailure("upsert", m.shape, held.error());
                    return;
                }
                if (*held) {
                    m.rowJson.reset();
                    return; // nothing changed
                }
                // Not stored any more (refetched away): this is the row there is.
            }
            stamp->second = RowStamp{m.log, m.position};
        }
        auto stored = m_cache->upsertRow(*shape, subscription->rowId, m.pk, m.rowJson.view(), m.merge);
        m.rowJson.reset(); // stored (or not): the last row of a response body frees the body
        if (!stored) {
            reportRowFailure("upsert", m.shape, stored.error());
            return;
        }
        futureId = m_echoes.match(*shape, m.pk);
        callback = m_eventCallback;
        user = m_eventUser;
    }
    if (!callback)
        return;
    // The pass's one text buffer: a delta costs no allocation of its own.
    writeShapeDeltaText(m_deltaText, m.shape, m.pk, false, futureId);
    callback(user, QUENLARK_EVENT_SHAPE_DELTA, m_deltaText.c_str());
}

void Session::applyDelete(transport::RowDelete &m) {
    const auto shape = shape::parseShape(m.shape);
    if (!shape)
        return;
    std::optional<uint64_t> futureId;
    {
        // A row that left one subscription's shape stays while another holds it.
        std::lock_guard lock(m_stateMutex);
        std::optional<int64_t> holder;
        if (m.stream != transport::unattributedStream) {
            const Subscription *subscription = subscriptionFor(*shape, m.stream);
            if (!subscription)
                return;
            holder = subscription->rowId;
        }
        auto deleted = m_cache->deleteRow(*shape, m.pk, holder);
        if (!deleted) {
            reportRowFailure("delete", m.shape, deleted.error());
            return;
        }
        if (!*deleted)
            return; // still held by another subscription: nothing changed
        m_rowStamps[static_cast<size_t>(*shape)].erase(m.pk);
        futureId = m_echoes.match(*shape, m.pk);
    }
    emitText(QUENLARK_EVENT_SHAPE_DELTA, shapeDeltaText(m.shape, m.pk, true, futureId));
}

void Session::applyCursor(transport::Cursor &m) {
    const auto shape = shape::parseShape(m.shape);
    if (!shape)
        return;
    std::lock_guard lock(m_stateMutex);
    const Subscription *subscription = subscriptionFor(*shape, m.stream);
    if (!subscription)
        return;
    if (auto updated = m_cache->updateCursor(subscription->rowId, m.handle, m.offset); !updated)
        writeWarningLine("warning: cursor update failed for " + m.shape + ": " + errorText(updated.error()));
}

void Session::applyMustRefetch(transport::MustRefetch &m) {
    const auto shape = shape::parseShape(m.shape);
    if (!shape)
        return;
    {
        std::lock_guard lock(m_stateMutex);
        const Subscription *subscription = subscriptionFor(*shape, m.stream);
        if (!subscription)
            return;
        if (auto cleared = m_cache->clearSubscriptionRows(subscription->rowId); !cleared) {
            writeWarningLine("warning: must_refetch cache clear failed for " + m.shape + ": " +
                             errorText(cleared.error()));
            return;
        }
        if (auto reset = m_cache->updateCursor(subscription->rowId, "", "-1"); !reset)
            writeWarningLine("warning: must_refetch cursor reset failed for " + m.shape + ": " +
                             errorText(reset.error()));
    }
    // The rows are gone from the cache. Rows the new shape brings again raise
    // their own deltas, but one it no longer holds would raise nothing: the
    // application re-reads the shape's table on this.
    emitText(QUENLARK_EVENT_SHAPE_RESET, shapeResetText(m.shape, m.resets));
}

void Session::applyShapeFailed(transport::ShapeFailed &m) {
    {
        std::lock_guard lock(m_stateMutex);
        const auto shape = shape::parseShape(m.shape);
        if (!shape || !subscriptionFor(*shape, m.stream))
            return; // unsubscribed meanwhile
    }
    emitText(QUENLARK_EVENT_SHAPE_FAILED, shapeFailedText(m.shape, m.status, m.message));
}

void Session::applyShapeSynced(transport::ShapeSynced &m) {
    {
        std::lock_guard lock(m_stateMutex);
        const auto shape = shape::parseShape(m.shape);
        if (!shape || !subscriptionFor(*shape, m.stream))
            return;
    }
    emitText(QUENLARK_EVENT_SHAPE_SYNCED, shapeSyncedText(m.shape));
}

void Session::applyWriteAck(transport::WriteAck &m) {
    // Settle first, so a delta of this write later in the pass finds the key.
    std::optional<ShapeKind> keyless;
    {
        std::lock_guard lock(m_stateMutex);
        if (!m.ok)
            m_echoes.settleFailed(m.futureId);
        else
            keyless = m_echoes.keylessShape(m.futureId);
    }
    if (keyless) {
        // A create learns its row's key from the response body.
        const core::JsonMembers body = core::JsonMembers::parse(m.body);
        auto key = body.keyText(shape::primaryKeyField(*keyless));
        if (!key)
            key = body.keyText("id");
        if (key) {
            std::lock_guard lock(m_stateMutex);
            m_echoes.learnKey(m.futureId, std::move(*key));
        }
    }
    emitText(QUENLARK_EVENT_WRITE_ACK, writeAckText(m.futureId, m.ok, m.status, m.body));
}

void Session::applyTerminalEvent(uint64_t stream, bool closed, std::string_view bytes) {
    std::optional<uint64_t> terminalId;
    bool attaching = false;
    {
        std::lock_guard lock(m_stateMutex);
        const auto it = std::find_if(m_terminals.begin(), m_terminals.end(),
                                     [stream](const Terminal &t) { return t.stream == stream; });
        if (it != m_terminals.end())
            terminalId = it->id;
        attaching = m_attachesInFlight > 0;
    }
    // Traffic of a stream that already has some held waits behind it.
    const bool behindHeld = std::any_of(m_heldTerminalEvents.begin(), m_heldTerminalEvents.end(),
                                        [stream](const HeldTerminalEvent &e) { return e.stream == stream; });
    if (behindHeld || (!terminalId && attaching)) {
        m_heldTerminalEvents.push_back({stream, closed, std::string(bytes)});
        return;
    }
    if (!terminalId)
        return; // detached: its late traffic goes nowhere
    if (closed)
        emitText(QUENLARK_EVENT_PTY_CLOSED, ptyClosedText(*terminalId));
    else
        emitText(QUENLARK_EVENT_PTY_DATA, ptyDataText(*terminalId, bytes));
}

void Session::releaseHeldTerminalEvents() {
    if (m_heldTerminalEvents.empty())
        return;
    std::vector<HeldTerminalEvent> held;
    held.swap(m_heldTerminalEvents);
    for (HeldTerminalEvent &event : held) {
        try {
            applyTerminalEvent(event.stream, event.closed, event.bytes);
        } catch (const std::bad_alloc &) {
        }
    }
}

} // namespace quenlark::core
