/*
 * Maps run states to and from text through two constant tables. One gives each state its wire text
 * and label and also serves the exact lookup; the other lists accepted spellings for the tolerant
 * lookup. Reading from JSON takes the tolerant path, so an unfamiliar word gives the unknown
 * state, while a value that cannot be read as a string is an error.
 */
#include "models/RunStatus.h"

#include "foundation/KeyedContainer.h"
#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace Quenlark {

namespace RunStatuses {

namespace {

struct StatusTexts {
    RunStatus status;
    std::string_view raw;
    std::string_view label;
};

// Indexed by the enum's numeric value, so the rows must stand in the order of the RunStatus
// declaration: waitingTimer is 3 and its texts are in row 3. A new state needs its row at the
// matching position. Labels are not unique ("WAITING" appears twice), so a label cannot identify a
// state.
constexpr std::array<StatusTexts, 10> kTexts = {{
    {RunStatus::running, "running", "RUNNING"},
    {RunStatus::waitingApproval, "waiting-approval", "APPROVAL"},
    {RunStatus::waitingEvent, "waiting-event", "WAITING"},
    {RunStatus::waitingTimer, "waiting-timer", "WAITING"},
    {RunStatus::finished, "finished", "FINISHED"},
    {RunStatus::failed, "failed", "FAILED"},
    {RunStatus::cancelled, "cancelled", "CANCELLED"},
    {RunStatus::stale, "stale", "STALE"},
    {RunStatus::orphaned, "orphaned", "ORPHANED"},
    {RunStatus::unknown, "unknown", "UNKNOWN"},
}};

// Written forms after normalisation, and the status each gives.
constexpr std::pair<std::string_view, RunStatus> kSynonyms[] = {
    {"waiting-approval", RunStatus::waitingApproval},
    {"waitingapproval", RunStatus::waitingApproval},
    {"blocked", RunStatus::waitingApproval},
    {"paused", RunStatus::waitingApproval},
    {"waiting-event", RunStatus::waitingEvent},
    {"waitingevent", RunStatus::waitingEvent},
    {"waiting-timer", RunStatus::waitingTimer},
    {"waitingtimer", RunStatus::waitingTimer},
    {"finished", RunStatus::finished},
    {"complete", RunStatus::finished},
    {"completed", RunStatus::finished},
    {"success", RunStatus::finished},
    {"succeeded", RunStatus::finished},
    {"done", RunStatus::finished},
    {"continued", RunStatus::finished},
    {"failed", RunStatus::failed},
    {"failure", RunStatus::failed},
    {"error", RunStatus::failed},
    {"errored", RunStatus::failed},
    {"cancelled", RunStatus::cancelled},
    {"canceled", RunStatus::cancelled},
    {"running", RunStatus::running},
    {"in-progress", RunStatus::running},
    {"inprogress", RunStatus::running},
    {"started", RunStatus::running},
    {"recovering", RunStatus::running},
    {"stale", RunStatus::stale},
    {"orphaned", RunStatus::orphaned},
};

// There is no bounds check, so the status must be a declared enumerator.
const StatusTexts &textsOf(RunStatus status) { return kTexts[static_cast<size_t>(status)]; }

} // namespace

std::string_view rawValue(RunStatus status) { return textsOf(status).raw; }

std::string_view label(RunStatus status) { return textsOf(status).label; }

std::optional<RunStatus> fromRawValue(std::string_view text) {
    for (const auto &entry : kTexts) {
        if (entry.raw == text)
            return entry.status;
    }
    return std::nullopt;
}

RunStatus normalizing(const std::optional<std::string_view> &text) {
    const auto cleaned = normalizedText(text);
    if (!cleaned)
        return RunStatus::unknown;
    std::string key = lowercased(*cleaned);
    // Characters are replaced one for one: "In Progress" becomes "in-progress" and matches, while
    // a doubled space gives "--" and matches nothing.
    std::replace(key.begin(), key.end(), '_', '-');
    std::replace(key.begin(), key.end(), ' ', '-');
    for (const auto &[form, status] : kSynonyms) {
        if (form == key)
            return status;
    }
    // The text "unknown" has no synonym entry and ends here too, so every wire text in kTexts
    // reads back as its own state.
    return RunStatus::unknown;
}

std::expected<RunStatus, DecodingError> decode(const nlohmann::json &json, const CodingPath &path) {
    auto text = decodeStringValue(json, path);
    if (!text)
        return std::unexpected(text.error());
    return normalizing(*text);
}

} // namespace RunStatuses

} // namespace Quenlark
