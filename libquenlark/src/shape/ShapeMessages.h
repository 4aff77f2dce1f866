// Parsing of a shape response body: a JSON array of shape-protocol messages
// (row changes and control messages), each row's value written back as one
// line of compact JSON with its members in the order received.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark::shape {

// Why a body was refused; the transport reports these under its own failure
// names of the same spelling.
enum class ShapeError : uint8_t {
    OutOfMemory,
    JsonMalformed,
    UnknownOperation,
};

std::string_view shapeErrorName(ShapeError error);

enum class ShapeMessageKind : uint8_t {
    Insert = 0,
    Update = 1,
    Delete = 2,
    UpToDate = 3,
    MustRefetch = 4,
    SnapshotEnd = 5,
};

struct ShapeMessage {
    ShapeMessageKind kind = ShapeMessageKind::UpToDate;
    std::string_view key;     // decoded, within the parsed body; empty when null or absent
    std::string_view rowText; // compact JSON of "value", within the parsed body; empty when null or absent
    bool hasKey = false;      // "key" was a string
    bool hasValue = false;    // "value" was present and not null

    bool isRow() const { return kind <= ShapeMessageKind::Delete; }
};

// The messages in body order, or JsonMalformed / UnknownOperation /
// OutOfMemory; on error none of the body's messages is returned. Invalid
// UTF-8 in the body is replaced by U+FFFD first.
//
// The body is rewritten in place: each row's compact text is written over the
// bytes its value took (never longer than them), each key's decoded text over
// the bytes of its string, and the messages' keys and row texts point there,
// so they last as long as `body` is neither changed nor freed.
// After an error the body's content is unspecified.
std::expected<std::vector<ShapeMessage>, ShapeError> parseShapeMessages(std::string &body);
// The same over a body in memory that cannot grow: rewritten in place as
// above, unless it needs the UTF-8 repair, which may lengthen it; then the
// repaired text is written to `repaired` and the messages point there.
std::expected<std::vector<ShapeMessage>, ShapeError> parseShapeMessages(std::span<char> body, std::string &repaired);

// A body parsed as it arrives: each element of its array is parsed as soon as
// all its bytes are there, the rest once the body is whole, with the result
// parseShapeMessages(span) gives for the whole body. Where whole elements end
// is found by a scan of what arrives that follows strings and brackets only;
// the parse of each run of whole elements checks it as the whole-body parse
// would (UTF-8 first), so a body the scan misreads is one the parse refuses.
//
// One body per parser, in memory that neither moves nor changes before the
// bytes that have arrived while it is parsed: the parsed part is rewritten in
// place as parseShapeMessages rewrites it. Not thread-safe: one caller at a time
// (calls on different threads need an ordering between them, e.g. a mutex).
class ShapeBodyParser {
public:
    ShapeBodyParser();
    ~ShapeBodyParser();
    ShapeBodyParser(const ShapeBodyParser &) = delete;
    ShapeBodyParser &operator=(const ShapeBodyParser &) = delete;

    // Before the first advance(), on the thread that takes the messages: room
    // for about `messages` of them, made by that thread (a parse on another
    // thread would grow them in that thread's own heap, which keeps what it
    // frees). The same `body` as advance() is given.
    void reserve(char *body, size_t messages);
    // The body's first `arrived` bytes are at `body` (more than at the last
    // call): parses the elements that are whole among them and not parsed yet.
    // Stops for good at a body it cannot go on with (not an array, invalid
    // UTF-8, a syntax error); finish() then does or reports the rest.
    void advance(char *body, size_t arrived);
    // The whole body (the same memory): parses the rest and returns what
    // parseShapeMessages(span, repaired) returns. Keys and row texts parsed
    // before the first invalid UTF-8 stay in `body`, those after it are in
    // `repaired`.
    std::expected<std::vector<ShapeMessage>, ShapeError> finish(char *body, size_t size, std::string &repaired);
    // Bytes at the start of the body that advance() has parsed.
    size_t parsedBytes() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Primary key of a row key: its last "/"-separated segment. A segment in the
// protocol's quoted form ("public"."t"/"id") is unquoted ("" inside stands for
// one quote), and a quoted last segment may itself contain "/".
std::string primaryKeyOf(std::string_view key);

} // namespace quenlark::shape
