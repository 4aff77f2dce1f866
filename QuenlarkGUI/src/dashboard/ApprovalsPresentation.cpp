#include "dashboard/ApprovalsPresentation.h"

#include "foundation/DateFormatters.h"
#include "foundation/GatewayJson.h"
#include "foundation/QtText.h"
#include "runkit/RunPresentation.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

QString dateTimeText(std::int64_t ms) {
    return qs(DateFormatters::shortDateMediumTimeFormatter().string(dateFromMilliseconds(ms)));
}

bool hasText(const std::optional<std::string> &value) { return value && !value->empty(); }

} // namespace

QString approvalRowLabel(const Approval &approval) { return qs(approval.gate.value_or(approval.nodeId)); }

QString approvalRowLabel(const ApprovalDecision &decision) { return qs(decision.gate.value_or(decision.nodeId)); }

QString approvalWaitTimeColorName(std::int64_t requestedAtMs, std::int64_t nowMs) {
    // Truncated toward zero, as the wait-time label counts.
    const __int128 seconds = (static_cast<__int128>(nowMs) - requestedAtMs) / 1000;
    if (seconds > 1799)
        return QStringLiteral("danger");
    if (seconds > 299)
        return QStringLiteral("warning");
    return QStringLiteral("textTertiary");
}

DecisionMark decisionMark(const std::string &action) {
    const bool approved = action == "approved";
    return {approved ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"),
            approved ? QStringLiteral("success") : QStringLiteral("danger"), qs(action).toUpper()};
}

Approval decisionAsApproval(const ApprovalDecision &decision, std::int64_t nowMs) {
    Approval approval;
    approval.id = decision.id;
    approval.runId = decision.runId;
    approval.nodeId = decision.nodeId;
    approval.iteration = decision.iteration;
    approval.workflowPath = decision.workflowPath;
    approval.gate = decision.gate;
    approval.status = decision.action;
    approval.payload = decision.payload;
    approval.requestedAt = decision.requestedAt.value_or(decision.resolvedAt.value_or(nowMs));
    approval.resolvedAt = decision.resolvedAt;
    approval.resolvedBy = decision.resolvedBy;
    approval.source = decision.source;
    return approval;
}

std::vector<ApprovalDetailField> approvalDetailFields(const Approval &approval, const ApprovalDecision *decision,
                                                      std::int64_t nowMs) {
    std::vector<ApprovalDetailField> rows;
    auto add = [&rows](const char *label, QString value) { rows.push_back({QString::fromUtf8(label), value}); };
    add("Run ID", qs(approval.runId));
    add("Node ID", qs(approval.nodeId));
    if (approval.iteration)
        add("Iteration", QString::number(*approval.iteration));
    if (approval.workflowPath)
        add("Workflow", qs(*approval.workflowPath));
    add("Requested", dateTimeText(approval.requestedAt));
    add("Status", qs(approval.status).toUpper());
    add("Wait Time", qs(approval.waitTimeLabel(nowMs)));
    if (hasText(approval.source))
        add("Source", qs(*approval.source).toUpper());
    if (approval.resolvedAt)
        add("Resolved", dateTimeText(*approval.resolvedAt));
    if (hasText(approval.resolvedBy))
        add("Resolved By", qs(*approval.resolvedBy));
    if (decision && hasText(decision->note))
        add("Note", qs(*decision->note));
    if (decision && hasText(decision->reason))
        add("Reason", qs(*decision->reason));
    return rows;
}

std::string prettyPayload(const std::string &payload) {
    // The reader refuses input nested deeper than the outside-JSON limit.
    auto parsed = parseJson(payload);
    if (!parsed || !(parsed->is_object() || parsed->is_array()))
        return payload;
    try {
        return parsed->dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception &) {
        return payload;
    }
}

QString denyConfirmationMessage(const std::optional<Approval> &approval) {
    if (!approval)
        return QStringLiteral("Deny this approval? This will fail the waiting gate.");
    return QStringLiteral("Deny approval for ") + approvalRowLabel(*approval) + QStringLiteral(" on run ") +
           shortRunId(approval->runId) + QStringLiteral("? This will fail the waiting gate.");
}

QString decisionToastLabel(const Approval &approval) {
    return approvalRowLabel(approval) + QStringLiteral(" (") + shortRunId(approval.runId) + u')';
}

} // namespace Quenlark
