// What a transport learns, queued for the session's apply pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quenlark::transport {

// Stream handle value for messages not attributed to one shape stream: the
// apply pass then uses the first subscription of the shape.
inline constexpr uint64_t unattributedStream = 0;

// A row's JSON text: a string of its own, or a range of the response body it
// was parsed from, which all rows of that body share (the body, whatever holds
// it, is freed with the last of them, so a row never costs a second copy of
// its text).
class RowText {
public:
    RowText() = default;
    RowText(std::string text);
    RowText(const char *text) : RowText(std::string(text)) {}
    RowText(std::shared_ptr<const void> body, std::string_view text) : m_store(std::move(body)), m_text(text) {}

    std::string_view view() const { return m_text; }
    size_t size() const { return m_text.size(); }
    // Gives up the text and this row's share of its storage.
    void reset() {
        m_store.reset();
        m_text = {};
    }

private:
    std::shared_ptr<const void> m_store;
    std::string_view m_text; // within the memory m_store keeps
};

struct RowUpsert {       // tag 0
    uint64_t stream = 0; // the transport stream that delivered the row
    std::string shape;
    std::string pk;
    RowText rowJson;
    bool merge = false; // an update: the text holds the changed columns (and the key), merged into the stored row
    // Where the response that carried the row ends in its shape log: `log`
    // names the log (from the response's shape handle; 0 when unknown) and
    // `position` is the response's offset in it. Two streams that read one
    // log tell by it which of them saw the row later.
    uint64_t log = 0;
    std::pair<uint64_t, uint64_t> position{};
};
struct RowDelete { // tag 1
    std::string shape;
    std::string pk;
    uint64_t stream = unattributedStream; // the stream whose shape the row left
};
struct Cursor { // tag 2
    uint64_t stream = 0;
    std::string shape;
    std::string handle; // the shape feed's handle value
    std::string offset;
};
struct MustRefetch { // tag 3
    uint64_t stream = 0;
    std::string shape;
    // How many times in a row the service started the shape over, this one
    // included (none of them followed by a response that applied rows or
    // reached up to date).
    uint32_t resets = 1;
};
struct AuthExpired {}; // tag 4
struct WriteAck {      // tag 5
    uint64_t futureId = 0;
    std::string body;
    uint16_t status = 0; // 0 when no response arrived
    bool ok = false;     // true exactly for 200..299
};
struct PtyData {           // tag 6
    uint64_t terminal = 0; // the transport's terminal handle
    std::string bytes;
};
struct PtyClosed { // tag 7
    uint64_t terminal = 0;
};

struct ShapeFailed { // tag 8: the service refuses the shape for good (retries stopped)
    uint64_t stream = 0;
    std::string shape;
    uint16_t status = 0;
    std::string message; // the service's message, or what the client made of the answer
};

struct ShapeSynced { // tag 9: a shape reset again and again is in step again
    uint64_t stream = 0;
    std::string shape;
};

// The alternative index is the message's tag.
using Message = std::variant<RowUpsert, RowDelete, Cursor, MustRefetch, AuthExpired, WriteAck, PtyData, PtyClosed,
                             ShapeFailed, ShapeSynced>;

inline uint8_t messageTag(const Message &message) { return static_cast<uint8_t>(message.index()); }

// A write ack whose ok flag follows its status.
WriteAck makeWriteAck(uint64_t futureId, uint16_t status, std::string body);

} // namespace quenlark::transport
