/*
 * Parses an event payload without throwing and returns its handle, with the bytes on request;
 * malformed text gives none.
 */
#include "terminal/RuntimePTYEnvelope.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::optional<RuntimePTYEnvelope> decodeRuntimePTYEnvelope(std::string_view text, bool withBytes) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    const auto handle = json.is_object() ? json.find("handle") : json.end();
    // Accepts 7 but rejects -1, 7.0 and "7", so the conversion to 64 bits below cannot wrap or
    // truncate.
    if (!json.is_object() || handle == json.end() || !handle->is_number_unsigned())
        return std::nullopt;
    RuntimePTYEnvelope envelope{handle->get<std::uint64_t>(), std::nullopt};
    if (!withBytes)
        return envelope;
    const auto bytes = json.find("bytes");
    if (bytes == json.end() || !bytes->is_string())
        return std::nullopt;
    envelope.bytes = bytes->get<std::string>();
    return envelope;
}

} // namespace Quenlark
