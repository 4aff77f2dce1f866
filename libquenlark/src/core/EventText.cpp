/*
 * Builds the JSON texts of session events by appending fixed fragments and values in order.
 * Strings pass through appendJsonString, which also supplies their quotes, so the fragments around
 * them have none; numbers and booleans are written bare. The row-change text has a variant that
 * writes into the caller's string, and the other builders return a new one.
 */
#include "core/EventText.h"

#include "base/JsonString.h"

namespace quenlark::core {

std::string shapeDeltaText(std::string_view shape, std::string_view pk, bool deleted,
                           std::optional<uint64_t> futureId) {
    std::string text;
    writeShapeDeltaText(text, shape, pk, deleted, futureId);
    return text;
}

void writeShapeDeltaText(std::string &text, std::string_view shape, std::string_view pk, bool deleted,
                         std::optional<uint64_t> futureId) {
    // clear leaves the capacity in place, so a string reused for many rows seldom needs a new
    // allocation.
    text.clear();
    // An estimate, not a limit: escapes or a long future id simply make the string grow.
    text.reserve(32 + shape.size() + pk.size());
    text.append("{\"shape\":");
    appendJsonString(text, shape);
    text.append(",\"pk\":");
    appendJsonString(text, pk);
    text.append(deleted ? ",\"op\":\"delete\"" : ",\"op\":\"upsert\"");
    // Without a matching write the member is left out, not written as null. Shape "workspaces",
    // key "w1" and future 7 give {"shape":"workspaces","pk":"w1","op":"upsert","future_id":7}.
    if (futureId)
        text.append(",\"future_id\":").append(std::to_string(*futureId));
    text.push_back('}');
}

std::string writeAckText(uint64_t futureId, bool ok, uint16_t status, std::string_view body) {
    std::string text;
    text.reserve(48 + body.size());
    text.append("{\"future_id\":").append(std::to_string(futureId));
    text.append(ok ? ",\"ok\":true" : ",\"ok\":false");
    text.append(",\"status\":").append(std::to_string(status));
    text.append(",\"body\":");
    // The body goes in as a JSON string even when it is JSON itself, so a reader has to parse it a
    // second time.
    appendJsonString(text, body);
    text.push_back('}');
    return text;
}

std::string ptyDataText(uint64_t terminalId, std::string_view bytes) {
    std::string text;
    text.reserve(24 + bytes.size());
    // The terminal id appears under "handle": id 5 with the bytes "ls" gives
    // {"handle":5,"bytes":"ls"}.
    text.append("{\"handle\":").append(std::to_string(terminalId));
    text.append(",\"bytes\":");
    appendJsonString(text, bytes);
    text.push_back('}');
    return text;
}

std::string ptyClosedText(uint64_t terminalId) { return "{\"handle\":" + std::to_string(terminalId) + "}"; }

std::string shapeFailedText(std::string_view shape, uint16_t status, std::string_view message) {
    std::string text = "{\"shape\":";
    appendJsonString(text, shape);
    text += ",\"status\":" + std::to_string(status) + ",\"message\":";
    appendJsonString(text, message);
    text += "}";
    return text;
}

std::string shapeResetText(std::string_view shape, uint32_t resets) {
    std::string text = "{\"shape\":";
    appendJsonString(text, shape);
    text += ",\"resets\":" + std::to_string(resets) + "}";
    return text;
}

std::string shapeSyncedText(std::string_view shape) {
    std::string text = "{\"shape\":";
    appendJsonString(text, shape);
    text += "}";
    return text;
}

} // namespace quenlark::core
