/*
 * Converts recorded approval decisions from and to JSON. While decoding, the various words for the
 * outcome are reduced to a small fixed vocabulary by normalizeApprovalAction(), so code that reads
 * the action need not know the spellings used in replies. The other texts are stored without such
 * normalizing.
 */
#include "models/ApprovalDecision.h"

#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

// Returns "approved", "denied", "pending" or "unknown". Case and surrounding white space do not
// matter: " Approve\n" gives "approved". Absent text is treated as empty and so gives "pending",
// while a word not listed here, such as "expired", gives "unknown".
std::string normalizeApprovalAction(const std::optional<std::string_view> &text) {
    const std::string key = lowercased(trimmedWhitespaceAndNewlines(text.value_or(std::string_view())));
    if (key == "approve" || key == "approved")
        return "approved";
    if (key == "deny" || key == "denied")
        return "denied";
    if (key.empty() || key == "pending" || key == "waiting" || key == "waiting-approval" || key == "blocked")
        return "pending";
    return "unknown";
}

std::expected<ApprovalDecision, DecodingError> ApprovalDecision::decode(const nlohmann::json &json,
                                                                        const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    ApprovalDecision decision;

    // The id is required here; unlike an Approval, a decision gets no identity built from its run,
    // node and iteration.
    QLK_TRY_ASSIGN(decision.id, c.decodeString("id"));
    QLK_TRY_ASSIGN(decision.runId, requiredTextFromAlternate(c, "runId", "run_id"));
    QLK_TRY_ASSIGN(decision.nodeId, requiredTextFromAlternate(c, "nodeId", "node_id"));
    decision.iteration = firstLenientInt(c, {"iteration", "attempt"});

    // The first present key decides, even with an empty text.
    std::optional<std::string> action;
    // With "action" empty and "status" set to "approved", the empty text is taken and the decision
    // comes out as "pending".
    QLK_TRY_ASSIGN(action, firstText(c, {"action", "decision", "status"}));
    decision.action = normalizeApprovalAction(action ? std::optional<std::string_view>(*action) : std::nullopt);

    QLK_TRY_ASSIGN(decision.note, c.decodeStringIfPresent("note"));
    QLK_TRY_ASSIGN(decision.reason, c.decodeStringIfPresent("reason"));
    decision.resolvedAt = firstLenientInt64(c, {"resolvedAt", "resolvedAtMs", "resolved_at", "resolved_at_ms",
                                                "decidedAt", "decidedAtMs", "decided_at", "decided_at_ms"});
    QLK_TRY_ASSIGN(decision.resolvedBy, firstText(c, {"resolvedBy", "resolved_by", "decidedBy", "decided_by"}));
    QLK_TRY_ASSIGN(decision.workflowPath, firstText(c, {"workflowPath", "workflow_path"}));
    QLK_TRY_ASSIGN(decision.gate, c.decodeStringIfPresent("gate"));
    QLK_TRY_ASSIGN(decision.payload, c.decodeStringIfPresent("payload"));
    // Left absent when no key gives a time; the current time is not put in its place, as
    // Approval::decode does.
    decision.requestedAt = firstLenientInt64(c, {"requestedAt", "requestedAtMs", "requested_at", "requested_at_ms"});
    QLK_TRY_ASSIGN(decision.source, firstText(c, {"source", "transportSource", "transport_source"}));
    return decision;
}

nlohmann::json ApprovalDecision::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["id"] = id;
    out["runId"] = runId;
    out["nodeId"] = nodeId;
    putIfPresent(out, "iteration", iteration);
    // This is the normalized word, not the one received. Each of the four words normalizes to
    // itself, so decoding this output again gives the same action.
    out["action"] = action;
    putIfPresent(out, "note", note);
    putIfPresent(out, "reason", reason);
    putIfPresent(out, "resolvedAt", resolvedAt);
    putIfPresent(out, "resolvedBy", resolvedBy);
    putIfPresent(out, "workflowPath", workflowPath);
    putIfPresent(out, "gate", gate);
    putIfPresent(out, "payload", payload);
    putIfPresent(out, "requestedAt", requestedAt);
    putIfPresent(out, "source", source);
    return out;
}

} // namespace Quenlark
