// Parsing of a shape response body: a JSON array of shape-protocol messages
// (row changes and control messages), each row's value written back as one
// line of compact JSON with its members in the order received.
#pragma once

#include <cstdint>
#include <expected>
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
    std::string key;          // empty when null or absent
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
// bytes its value took (never longer than them), and the messages' row texts
// point there, so they last as long as `body` is neither changed nor freed.
// After an error the body's content is unspecified.
std::expected<std::vector<ShapeMessage>, ShapeError> parseShapeMessages(std::string &body);
// The same over a body in memory that cannot grow: rewritten in place as
// above, unless it needs the UTF-8 repair, which may lengthen it; then the
// repaired text is written to `repaired` and the messages point there.
std::expected<std::vector<ShapeMessage>, ShapeError> parseShapeMessages(std::span<char> body, std::string &repaired);

// Primary key of a row key: its last "/"-separated segment. A segment in the
// protocol's quoted form ("public"."t"/"id") is unquoted ("" inside stands for
// one quote), and a quoted last segment may itself contain "/".
std::string primaryKeyOf(std::string_view key);

} // namespace quenlark::shape
