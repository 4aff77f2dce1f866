/*
 * Maps workflow states to their texts and back through one table, whose positions stand for the
 * enum values. The exact lookup reports an unmatched text as absent, while JSON decoding
 * normalises the text first and turns that absence into the unknown state.
 */
#include "models/WorkflowStatus.h"

#include "foundation/KeyedContainer.h"
#include "foundation/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <array>

namespace Quenlark {

namespace WorkflowStatuses {

namespace {

// Must keep the order of the enumerators in WorkflowStatus: rawValue() indexes with the enum value
// and fromRawValue() casts the position back, so "hot" at position 2 is WorkflowStatus::hot.
constexpr std::array<std::string_view, 5> kRawTexts = {"draft", "active", "hot", "archived", "unknown"};

} // namespace

std::string_view rawValue(WorkflowStatus status) { return kRawTexts[static_cast<size_t>(status)]; }

std::optional<WorkflowStatus> fromRawValue(std::string_view text) {
    for (size_t i = 0; i < kRawTexts.size(); ++i) {
        if (kRawTexts[i] == text)
            return static_cast<WorkflowStatus>(i);
    }
    return std::nullopt;
}

std::expected<WorkflowStatus, DecodingError> decode(const nlohmann::json &json, const CodingPath &path) {
    auto text = decodeStringValue(json, path);
    if (!text)
        return std::unexpected(text.error());
    // " Active\n" becomes active, and "paused" becomes unknown without an error.
    return fromRawValue(lowercased(trimmedWhitespaceAndNewlines(*text))).value_or(WorkflowStatus::unknown);
}

} // namespace WorkflowStatuses

} // namespace Quenlark
