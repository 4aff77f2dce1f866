#pragma once
// What the approvals screen derives from one approval or decision: the row
// label and marks, the wait-time colour, the detail pane's rows and payload
// text, the deny question and the toast label. Colours are names of the
// theme's colours ("warning"); QML reads them as Theme[name]. Pure functions,
// any thread.

#include "models/Approval.h"
#include "models/ApprovalDecision.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// How many decisions the history asks for.
inline constexpr std::int64_t approvalHistoryLimit = 20;

// The gate, else the node id.
QString approvalRowLabel(const Approval &approval);
QString approvalRowLabel(const ApprovalDecision &decision);

// Whole seconds from the request to `nowMs`: above 1799 "danger", above 299
// "warning", otherwise (a request in the future included) "textTertiary".
QString approvalWaitTimeColorName(std::int64_t requestedAtMs, std::int64_t nowMs);

// The history row's mark of a decision: a filled check in the success colour
// for exactly "approved", a filled cross in the danger colour for anything
// else, and the action in capitals.
struct DecisionMark {
    QString symbol;
    QString colorName;
    QString actionText;
    friend bool operator==(const DecisionMark &, const DecisionMark &) = default;
};
DecisionMark decisionMark(const std::string &action);

// A decision as the approval the list and the detail pane show: its fields,
// the action as status, and requestedAt from the request, else the
// resolution, else `nowMs`. Note and reason stay with the decision.
Approval decisionAsApproval(const ApprovalDecision &decision, std::int64_t nowMs);

// One label/value row of the detail pane.
struct ApprovalDetailField {
    QString label;
    QString value;
    friend bool operator==(const ApprovalDetailField &, const ApprovalDetailField &) = default;
};
// The detail pane's rows for the selected approval, each only when it has
// something to say; `decision` is the selected decision in history mode.
std::vector<ApprovalDetailField> approvalDetailFields(const Approval &approval, const ApprovalDecision *decision,
                                                      std::int64_t nowMs);

// A payload holding a JSON object or array, indented by two; anything else
// (a bare value, words, invalid or too deeply nested JSON) as it is.
std::string prettyPayload(const std::string &payload);

// The deny dialog's question for the approval awaiting confirmation, or the
// general one while the dialog closes.
QString denyConfirmationMessage(const std::optional<Approval> &approval);

// "<gate or node> (<short run id>)".
QString decisionToastLabel(const Approval &approval);

} // namespace Quenlark
