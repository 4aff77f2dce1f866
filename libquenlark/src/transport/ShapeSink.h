// The operations through which a shape poller queues what it learnt:
// each copies its texts into one transport message tagged with the stream.
#pragma once

#include "transport/Message.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark::transport {

class ShapeSink {
public:
    using Push = std::function<void(Message)>;
    // Queues a run of messages in their order, in one hand-over.
    using PushAll = std::function<void(std::vector<Message> &)>;
    // Waits until the consumer has room for another response's messages.
    using WaitForRoom = std::function<void()>;
    // `waitForStoredRows`: the consumer lets each row text go once it has
    // stored the row, and the poller may wait for that before it reads its
    // next response (a consumer that keeps rows must leave it unset).
    ShapeSink(uint64_t stream, Push push, WaitForRoom waitForRoom = {}, bool waitForStoredRows = false,
              PushAll pushAll = {})
        : m_stream(stream), m_push(std::move(push)), m_pushAll(std::move(pushAll)),
          m_waitForRoom(std::move(waitForRoom)), m_waitForStoredRows(waitForStoredRows) {}

    // Each returns false when the message could not be built (memory); then
    // nothing was queued.
    // The row text is moved into the message, not copied.
    // `merge`: an update of some columns (see RowUpsert).
    bool upsert(std::string_view shape, std::string_view pk, RowText row, bool merge = false);
    bool remove(std::string_view shape, std::string_view pk);
    bool cursor(std::string_view shape, std::string_view handle, std::string_view offset);
    // `resets`: the service's starts over in a row, this one included.
    bool mustRefetch(std::string_view shape, uint32_t resets = 1);
    void authExpired();
    // Queued at once (outside any batch).
    void failed(std::string_view shape, uint16_t status, std::string_view message);
    // After a response that ended a run of resets long enough to be backed off.
    void synced(std::string_view shape);
    // Between these two, the messages of the four operations above are kept
    // back and then queued together (one hand-over: the consumer takes a
    // response's rows in one pass); endBatch also ends a batch left by an
    // early return. A failed operation leaves what was kept before it.
    // `expected`: about how many messages the batch will keep, room made for
    // them at once (a response's worth would otherwise grow it a dozen times).
    void beginBatch(size_t expected = 0);
    // The log and position that the rows queued from now on carry (see RowUpsert).
    void setRowPosition(uint64_t log, std::pair<uint64_t, uint64_t> position) {
        m_log = log;
        m_position = position;
    }
    void endBatch();
    // Called between responses; returns at once when nothing limits the queue.
    void waitForRoom() {
        if (m_waitForRoom)
            m_waitForRoom();
    }
    bool waitsForStoredRows() const { return m_waitForStoredRows; }

private:
    void queue(Message &&message);

    uint64_t m_stream;
    uint64_t m_log = 0;
    std::pair<uint64_t, uint64_t> m_position{};
    Push m_push;
    PushAll m_pushAll;
    bool m_batching = false;
    std::vector<Message> m_batch;
    WaitForRoom m_waitForRoom;
    bool m_waitForStoredRows = false;
};

} // namespace quenlark::transport
