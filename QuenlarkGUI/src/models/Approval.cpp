/*
 * Converts approval gates from and to JSON and answers questions about their state. decode()
 * accepts several spellings of a key and fills gaps with defaults, while status and source are
 * stored as received. Their variants are evened out only when isPending() or isSynthetic() is
 * asked, so encode() can write the received text back.
 */
#include "models/Approval.h"

#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"
#include "models/DurationLabel.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

namespace Quenlark {

namespace {

std::int64_t currentTimeMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::string Approval::waitTimeLabel(std::int64_t nowMs) const {
    // The subtraction is done in 128 bits because two extreme 64-bit times could overflow; divided
    // by 1000, the result fits 64 bits again. Part seconds are cut off towards zero: 5999 - 1000 =
    // 4999 ms gives 4 s.
    const __int128 seconds = (static_cast<__int128>(nowMs) - requestedAt) / 1000;
    return durationLabel(static_cast<std::int64_t>(seconds));
}

std::string Approval::waitTimeLabel() const { return waitTimeLabel(currentTimeMs()); }

bool Approval::isSynthetic() const {
    return source && lowercased(trimmedWhitespaceAndNewlines(*source)) == "synthetic";
}

bool Approval::isPending() const {
    std::string key = lowercased(trimmedWhitespaceAndNewlines(status));
    std::replace(key.begin(), key.end(), '_', '-');
    std::replace(key.begin(), key.end(), ' ', '-');
    // "waitingapproval" is listed on its own because lower-casing "waitingApproval" leaves no
    // separator to turn into a hyphen, whereas "Waiting_Approval" becomes "waiting-approval". A
    // word outside this list counts as not pending.
    constexpr std::array<std::string_view, 7> kPending = {
        "", "pending", "waiting", "waiting-approval", "waitingapproval", "blocked", "paused",
    };
    return std::find(kPending.begin(), kPending.end(), key) != kPending.end();
}

std::expected<Approval, DecodingError> Approval::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    Approval approval;

    QLK_TRY_ASSIGN(approval.runId, requiredTextFromAlternate(c, "runId", "run_id"));
    QLK_TRY_ASSIGN(approval.nodeId, requiredTextFromAlternate(c, "nodeId", "node_id"));
    approval.iteration = firstLenientInt(c, {"iteration", "attempt"});

    // Read after the run, node and iteration because the substitute identity is made from them:
    // run "r1", node "review" and no iteration give "r1:review:0". The iteration field itself
    // stays absent in that case.
    std::optional<std::string> id;
    QLK_TRY_ASSIGN(id, c.decodeStringIfPresent("id"));
    // A present id is kept as it is, even when empty.
    approval.id = id ? std::move(*id)
                     : approval.runId + ":" + approval.nodeId + ":" + std::to_string(approval.iteration.value_or(0));

    QLK_TRY_ASSIGN(approval.workflowPath, firstText(c, {"workflowPath", "workflow_path"}));
    QLK_TRY_ASSIGN(approval.gate, c.decodeStringIfPresent("gate"));
    std::optional<std::string> status;
    QLK_TRY_ASSIGN(status, c.decodeStringIfPresent("status"));
    approval.status = status.value_or("pending");
    QLK_TRY_ASSIGN(approval.payload, c.decodeStringIfPresent("payload"));

    approval.requestedAt = firstLenientInt64(c, {"requestedAt", "requestedAtMs", "requested_at", "requested_at_ms"})
                               .value_or(currentTimeMs());
    approval.resolvedAt = firstLenientInt64(c, {"resolvedAt", "resolvedAtMs", "resolved_at", "resolved_at_ms",
                                                "decidedAt", "decidedAtMs", "decided_at", "decided_at_ms"});
    QLK_TRY_ASSIGN(approval.resolvedBy, firstText(c, {"resolvedBy", "resolved_by", "decidedBy", "decided_by"}));
    QLK_TRY_ASSIGN(approval.source, firstText(c, {"source", "transportSource", "transport_source"}));
    return approval;
}

// The identity, status and request time are written even when decode() had to supply them, so
// decoding this output again keeps the same values instead of taking a new current time.
nlohmann::json Approval::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["id"] = id;
    out["runId"] = runId;
    out["nodeId"] = nodeId;
    putIfPresent(out, "iteration", iteration);
    putIfPresent(out, "workflowPath", workflowPath);
    putIfPresent(out, "gate", gate);
    out["status"] = status;
    putIfPresent(out, "payload", payload);
    out["requestedAt"] = requestedAt;
    putIfPresent(out, "resolvedAt", resolvedAt);
    putIfPresent(out, "resolvedBy", resolvedBy);
    putIfPresent(out, "source", source);
    return out;
}

} // namespace Quenlark
