// The four operations through which a shape poller queues what it learnt:
// each copies its texts into one transport message tagged with the stream.
#pragma once

#include "transport/Message.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace quenlark::transport {

class ShapeSink {
public:
    using Push = std::function<void(Message)>;
    ShapeSink(uint64_t stream, Push push) : m_stream(stream), m_push(std::move(push)) {}

    // Each returns false when the message could not be built (memory); then
    // nothing was queued.
    bool upsert(std::string_view shape, std::string_view pk, std::string_view row);
    bool remove(std::string_view shape, std::string_view pk);
    bool cursor(std::string_view shape, std::string_view handle, std::string_view offset);
    bool mustRefetch(std::string_view shape);
    void authExpired();

private:
    uint64_t m_stream;
    Push m_push;
};

} // namespace quenlark::transport
