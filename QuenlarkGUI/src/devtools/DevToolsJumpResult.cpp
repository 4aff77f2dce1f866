/*
 * Reads and writes the result of a jump, with one table of member pointers driving both directions
 * for the optional counters. Only "ok" is required; decode stops at the first field that has the
 * wrong form, and encode leaves out what is not set.
 */
#include "devtools/DevToolsJumpResult.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

struct Counter {
    const char *key;
    std::optional<std::int64_t> DevToolsJumpResult::*field;
};
// A new counter in DevToolsJumpResult needs a row here; without one it is neither read nor
// written.
constexpr Counter counters[] = {
    {"newFrameNo", &DevToolsJumpResult::newFrameNo},
    {"revertedSandboxes", &DevToolsJumpResult::revertedSandboxes},
    {"deletedFrames", &DevToolsJumpResult::deletedFrames},
    {"deletedAttempts", &DevToolsJumpResult::deletedAttempts},
    {"invalidatedDiffs", &DevToolsJumpResult::invalidatedDiffs},
    {"durationMs", &DevToolsJumpResult::durationMs},
};

} // namespace

std::expected<DevToolsJumpResult, DecodingError> DevToolsJumpResult::decode(const nlohmann::json &json,
                                                                            const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    DevToolsJumpResult result;
    auto ok = c->decodeBool("ok");
    if (!ok)
        return std::unexpected(ok.error());
    result.ok = *ok;
    for (const auto &counter : counters) {
        auto value = c->decodeInt64IfPresent(counter.key);
        if (!value)
            return std::unexpected(value.error());
        result.*counter.field = *value;
    }
    // Both spellings are accepted and the first that has a value wins, so "auditRowId" beats
    // "audit_row_id". Encode writes only the first spelling.
    for (const char *key : {"auditRowId", "audit_row_id"}) {
        auto audit = c->decodeStringIfPresent(key);
        if (!audit)
            return std::unexpected(audit.error());
        if (*audit) {
            result.auditRowId = std::move(*audit);
            break;
        }
    }
    return result;
}

nlohmann::json DevToolsJumpResult::encode() const {
    nlohmann::json out = {{"ok", ok}};
    for (const auto &counter : counters) {
        // Tests presence, not value: a counter of 0 is written, an unset one is omitted.
        if (this->*counter.field)
            out[counter.key] = *(this->*counter.field);
    }
    if (auditRowId)
        out["auditRowId"] = *auditRowId;
    return out;
}

} // namespace Quenlark
