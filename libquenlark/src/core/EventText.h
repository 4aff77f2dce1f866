// The JSON texts of session events, byte for byte: no spaces, members in a
// fixed order, strings encoded by appendJsonString.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark::core {

// Kind 3: {"shape":S,"pk":S,"op":"upsert"|"delete"[,"future_id":N]}
std::string shapeDeltaText(std::string_view shape, std::string_view pk, bool deleted, std::optional<uint64_t> futureId);
// The same text written into `out` (cleared first), so a caller can reuse its memory.
void writeShapeDeltaText(std::string &out, std::string_view shape, std::string_view pk, bool deleted,
                         std::optional<uint64_t> futureId);
// Kind 4: {"future_id":N,"ok":B,"status":N,"body":S}
std::string writeAckText(uint64_t futureId, bool ok, uint16_t status, std::string_view body);
// Kind 5: {"handle":N,"bytes":S}
std::string ptyDataText(uint64_t terminalId, std::string_view bytes);
// Kind 6: {"handle":N}
std::string ptyClosedText(uint64_t terminalId);
// Kind 7: {"shape":S,"status":N,"message":S}
std::string shapeFailedText(std::string_view shape, uint16_t status, std::string_view message);
// Kind 8: {"shape":S,"resets":N}
std::string shapeResetText(std::string_view shape, uint32_t resets);
// Kind 9: {"shape":S}
std::string shapeSyncedText(std::string_view shape);

} // namespace quenlark::core
