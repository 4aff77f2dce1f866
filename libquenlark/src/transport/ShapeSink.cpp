/*
 * Copies the borrowed text views into owned strings, wraps them in one message and passes it to
 * queue(), which holds it in m_batch between beginBatch and endBatch or gives it to m_push
 * straight away. The operations that return bool catch bad_alloc and answer false, so the poller
 * learns of a lost message without an exception. A failure or an expired login goes directly to
 * m_push and can therefore overtake messages still held in a batch.
 */
#include "transport/ShapeSink.h"

#include <new>
#include <string>

namespace quenlark::transport {

bool ShapeSink::upsert(std::string_view shape, std::string_view pk, RowText row, bool merge) {
    try {
        // The row takes the log and position last given to setRowPosition, so that call has to
        // come before the upserts it applies to.
        queue(RowUpsert{m_stream, std::string(shape), std::string(pk), std::move(row), merge, m_log, m_position});
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool ShapeSink::remove(std::string_view shape, std::string_view pk) {
    try {
        queue(RowDelete{std::string(shape), std::string(pk), m_stream});
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool ShapeSink::cursor(std::string_view shape, std::string_view handle, std::string_view offset) {
    try {
        queue(Cursor{m_stream, std::string(shape), std::string(handle), std::string(offset)});
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void ShapeSink::failed(std::string_view shape, uint16_t status, std::string_view message) {
    try {
        m_push(ShapeFailed{m_stream, std::string(shape), status, std::string(message)});
    } catch (const std::bad_alloc &) {
    }
}

void ShapeSink::synced(std::string_view shape) {
    try {
        // Inside a batch this keeps its place behind the rows queued before it.
        queue(ShapeSynced{m_stream, std::string(shape)});
    } catch (const std::bad_alloc &) {
    }
}

bool ShapeSink::mustRefetch(std::string_view shape, uint32_t resets) {
    try {
        queue(MustRefetch{m_stream, std::string(shape), resets});
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void ShapeSink::authExpired() { m_push(AuthExpired{}); }

void ShapeSink::queue(Message &&message) {
    if (m_batching)
        m_batch.push_back(std::move(message)); // may throw bad_alloc, as a push may
    else
        m_push(std::move(message));
}

void ShapeSink::beginBatch(size_t expected) {
    // Set before the reserve, so batching is on even when no room could be made. m_batch is not
    // cleared: messages from a batch that was never ended stay in front.
    m_batching = true;
    try {
        m_batch.reserve(expected);
    } catch (const std::bad_alloc &) {
        // It grows as it goes instead; a message that cannot be kept fails as it would.
    }
}

void ShapeSink::endBatch() {
    m_batching = false;
    if (m_batch.empty())
        return;
    if (m_pushAll) {
        // The vector goes by reference, so the receiver may move the messages out of it; whatever
        // remains is dropped below.
        m_pushAll(m_batch);
    } else {
        for (Message &message : m_batch)
            m_push(std::move(message));
    }
    m_batch = {}; // its room goes too: a batch is a response's worth
}

} // namespace quenlark::transport
