// What the approvals and agents screens derive from one item: wait-time
// colours at their edges, decision marks, the detail rows per field, the
// payload formatter, the deny question, the toast label, the agents' status
// glyphs and colours, their roles text and the roles of their cards.

#include "dashboard/AgentsPresentation.h"
#include "dashboard/ApprovalsPresentation.h"

#include "support/CardRowRoles.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

// Sets only the fields that labels are built from; the rest keep their defaults. The gate is
// optional because an absent gate and an empty one give different labels.
Approval approval(const char *id, const char *run, const char *node, std::optional<std::string> gate) {
    Approval a;
    a.id = id;
    a.runId = run;
    a.nodeId = node;
    a.gate = std::move(gate);
    return a;
}

// Keeps the row order, so comparing the result checks the order of the rows as well as which ones
// are there.
QStringList labels(const std::vector<ApprovalDetailField> &rows) {
    QStringList names;
    for (const auto &row : rows)
        names << row.label;
    return names;
}

// Returns the first match. The "(absent)" marker keeps a missing row apart from a row whose value
// is empty, which the Workflow check below depends on.
QString valueOf(const std::vector<ApprovalDetailField> &rows, const char *label) {
    for (const auto &row : rows)
        if (row.label == QLatin1String(label))
            return row.value;
    return QStringLiteral("(absent)");
}

} // namespace

TEST(ApprovalsPresentation, WaitTimeColourTurnsAtFiveAndThirtyMinutes) {
    const std::int64_t now = 10'000'000'000;
    struct Case {
        std::int64_t waitedMs;
        const char *colour;
    };
    // Both edges are tested one millisecond apart. Five minutes is 300'000 ms, so 299'999 is still
    // textTertiary and 300'000 is warning; thirty minutes is 1'800'000 ms, so 1'799'999 is warning
    // and 1'800'000 is danger.
    const std::vector<Case> cases{
        {0, "textTertiary"},    {299'000, "textTertiary"}, {299'999, "textTertiary"},
        {300'000, "warning"},   {1'799'999, "warning"},    {1'800'000, "danger"},
        {86'400'000, "danger"}, {-60'000, "textTertiary"}, // requested in the future
    };
    // The request time is worked back from the wait, so a wait of -60'000 puts the request one
    // minute after now.
    for (const auto &c : cases)
        EXPECT_EQ(approvalWaitTimeColorName(now - c.waitedMs, now), QString::fromUtf8(c.colour)) << c.waitedMs;

    // A request in the future waits 0 s for the label too.
    Approval future = approval("a", "r", "n", std::nullopt);
    future.requestedAt = now + 60'000;
    EXPECT_EQ(future.waitTimeLabel(now), "0s");
}

TEST(ApprovalsPresentation, DecisionMarkIsGreenOnlyForExactlyApproved) {
    struct Case {
        const char *action;
        DecisionMark mark;
    };
    const QString check = QStringLiteral("checkmark.circle.fill");
    const QString cross = QStringLiteral("xmark.circle.fill");
    // The action is matched with its case but shown in capitals. "Approved" therefore reads
    // APPROVED like a real approval, yet gets the cross and the danger colour. An empty action is
    // treated as not approved and has an empty label.
    const std::vector<Case> cases{
        {"approved", {check, "success", "APPROVED"}},
        {"denied", {cross, "danger", "DENIED"}},
        {"rejected", {cross, "danger", "REJECTED"}},
        {"Approved", {cross, "danger", "APPROVED"}},
        {"", {cross, "danger", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decisionMark(c.action), c.mark) << c.action;
}

TEST(ApprovalsPresentation, RowLabelAndToastName) {
    struct Case {
        Approval item;
        const char *label;
        const char *toast;
    };
    // The gate is used whenever it is set, even when empty; the node id stands in only when there
    // is no gate. Case c therefore has an empty label instead of "n". The toast adds the first
    // eight characters of the run id, so "run-0008-long" becomes "run-0008", while "r1" stays
    // whole.
    const std::vector<Case> cases{
        {approval("a", "run-0008-long", "review-gate", "Review the plan"), "Review the plan",
         "Review the plan (run-0008)"},
        {approval("b", "r1", "deploy", std::nullopt), "deploy", "deploy (r1)"},
        {approval("c", "12345678", "n", std::string()), "", " (12345678)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(approvalRowLabel(c.item), QString::fromUtf8(c.label));
        EXPECT_EQ(decisionToastLabel(c.item), QString::fromUtf8(c.toast));
    }
}

TEST(ApprovalsPresentation, DenyQuestionNamesGateOrNodeAndShortRun) {
    EXPECT_EQ(denyConfirmationMessage(approval("a", "run-0008-xyz", "review-gate", "Review the plan")),
              QStringLiteral("Deny approval for Review the plan on run run-0008? This will fail the waiting gate."));
    EXPECT_EQ(denyConfirmationMessage(approval("a", "r9", "deploy", std::nullopt)),
              QStringLiteral("Deny approval for deploy on run r9? This will fail the waiting gate."));
    // With no item there is no gate, node or run to name, so the question falls back to a general
    // wording.
    EXPECT_EQ(denyConfirmationMessage(std::nullopt),
              QStringLiteral("Deny this approval? This will fail the waiting gate."));
}

TEST(ApprovalsPresentation, DetailRowsShowOnlyWhatTheItemHas) {
    const std::int64_t now = 1'000'000'000'000;
    Approval bare = approval("a", "r1", "gate", std::nullopt);
    // 65'000 ms is 65 seconds, which the wait time row below shows as "1m 5s".
    bare.requestedAt = now - 65'000;

    Approval full = bare;
    // Zero and the empty path are values that were set, so both still get a row. Only an unset
    // iteration or workflow path leaves its row out.
    full.iteration = 0;
    full.workflowPath = "";
    full.source = "electric";
    full.resolvedAt = now;
    full.resolvedBy = "ana";
    full.status = "approved";

    // For these two fields an empty string counts as nothing, unlike the workflow path above, so
    // the rows are the same as for the bare item.
    Approval blanks = bare;
    blanks.source = "";
    blanks.resolvedBy = "";

    // The note comes from the decision and not from the approval, which is why the other cases
    // pass a null decision. The empty reason adds no row.
    ApprovalDecision decided;
    decided.note = "ship it";
    decided.reason = "";

    struct Case {
        const char *what;
        Approval item;
        const ApprovalDecision *decision;
        QStringList rows;
    };
    // These five rows appear for each item here. The optional ones are not simply added at the
    // end: Iteration and Workflow sit between Node ID and Requested, so the full case spells out
    // its whole list.
    const QStringList always{"Run ID", "Node ID", "Requested", "Status", "Wait Time"};
    const std::vector<Case> cases{
        {"bare", bare, nullptr, always},
        {"iteration 0, empty workflow path, source, resolution, note",
         full,
         &decided,
         {"Run ID", "Node ID", "Iteration", "Workflow", "Requested", "Status", "Wait Time", "Source", "Resolved",
          "Resolved By", "Note"}},
        {"empty source and resolver show nothing", blanks, nullptr, always},
    };
    for (const auto &c : cases)
        EXPECT_EQ(labels(approvalDetailFields(c.item, c.decision, now)), c.rows) << c.what;

    // The labels alone do not show how values are written: iteration 0 must read "0" and not
    // blank, the workflow row must exist with an empty value, and status and source are put in
    // capitals.
    const auto rows = approvalDetailFields(full, &decided, now);
    EXPECT_EQ(valueOf(rows, "Iteration"), QStringLiteral("0"));
    EXPECT_EQ(valueOf(rows, "Workflow"), QString());
    EXPECT_EQ(valueOf(rows, "Status"), QStringLiteral("APPROVED"));
    EXPECT_EQ(valueOf(rows, "Source"), QStringLiteral("ELECTRIC"));
    EXPECT_EQ(valueOf(rows, "Wait Time"), QStringLiteral("1m 5s"));
    EXPECT_EQ(valueOf(rows, "Note"), QStringLiteral("ship it"));
}

TEST(ApprovalsPresentation, PrettyPayloadReformatsOnlyObjectsAndArrays) {
    // Builds 300 nested arrays, each properly closed. The text is valid JSON, so its depth is the
    // only reason for it to come back unchanged.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "[";
    for (int i = 0; i < 300; ++i)
        deep += "]";
    struct Case {
        const char *what;
        std::string payload;
        std::string shown;
    };
    // Object keys come out sorted, so "id" moves ahead of "topic". The id is 2^53 + 1, which a
    // double cannot hold, so it shows that large integers keep their last digit. Bare numbers and
    // strings are valid JSON too but are returned as given, as is text that does not parse.
    // Non-ASCII letters must stay as they are instead of turning into escapes.
    const std::vector<Case> cases{
        {"object", R"({"topic":"retries","id":9007199254740993})",
         "{\n  \"id\": 9007199254740993,\n  \"topic\": \"retries\"\n}"},
        {"array", R"([1,"two"])", "[\n  1,\n  \"two\"\n]"},
        {"nested", R"({"plan":{"steps":["a"]}})", "{\n  \"plan\": {\n    \"steps\": [\n      \"a\"\n    ]\n  }\n}"},
        {"bare number", "42", "42"},
        {"bare string", R"("hello")", R"("hello")"},
        {"plain words", "ship the fix", "ship the fix"},
        {"empty", "", ""},
        {"broken JSON", R"({"a":)", R"({"a":)"},
        {"deeper than 256 levels", deep, deep},
        {"non-ASCII kept", R"({"who":"Zoë"})", "{\n  \"who\": \"Zoë\"\n}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(prettyPayload(c.payload), c.shown) << c.what;
}

TEST(ApprovalsPresentation, DecisionAsApprovalTakesTheBestRequestTime) {
    ApprovalDecision d;
    d.id = "d1";
    d.runId = "r1";
    d.nodeId = "gate";
    d.iteration = 2;
    d.action = "denied";
    d.note = "n";
    d.reason = "because";
    d.gate = "Deploy";
    d.payload = "{}";
    d.source = "engine";
    d.resolvedBy = "ana";
    struct Case {
        std::optional<std::int64_t> requested;
        std::optional<std::int64_t> resolved;
        std::int64_t expected;
    };
    // The request time is taken from the decision if set, then from its resolution time, and last
    // from the time passed in: {5, 9} gives 5, {none, 9} gives 9 and {none, none} gives 77.
    for (const auto &c : std::vector<Case>{{5, 9, 5}, {std::nullopt, 9, 9}, {std::nullopt, std::nullopt, 77}}) {
        d.requestedAt = c.requested;
        d.resolvedAt = c.resolved;
        const Approval a = decisionAsApproval(d, 77);
        EXPECT_EQ(a.requestedAt, c.expected);
        // The fallback fills only the request time. In the last case requestedAt becomes 77 while
        // resolvedAt stays unset.
        EXPECT_EQ(a.resolvedAt, c.resolved);
    }
    // The decision still has the last case's times, both unset; the checks below look only at the
    // other fields. The status is the decision's action, so the result is no longer pending.
    const Approval a = decisionAsApproval(d, 77);
    EXPECT_EQ(a.status, "denied");
    EXPECT_FALSE(a.isPending());
    EXPECT_EQ(a.gate, std::optional<std::string>("Deploy"));
    EXPECT_EQ(a.iteration, std::optional<std::int64_t>(2));
    EXPECT_EQ(a.payload, std::optional<std::string>("{}"));
    EXPECT_EQ(a.resolvedBy, std::optional<std::string>("ana"));
    EXPECT_EQ(a.source, std::optional<std::string>("engine"));
}

TEST(AgentsPresentation, StatusGlyphsAndColours) {
    struct Case {
        const char *status;
        const char *glyph;
        const char *colour;
    };
    // Statuses are matched exactly, so "API-KEY" and the empty string look the same as
    // "unavailable". The first two share a glyph and differ only in colour.
    const std::vector<Case> cases{
        {"likely-subscription", "\u25CF", "success"},
        {"api-key", "\u25CF", "warning"},
        {"binary-only", "\u25D0", "textTertiary"},
        {"unavailable", "\u25CB", "textSecondary"},
        {"", "\u25CB", "textSecondary"},
        {"API-KEY", "\u25CB", "textSecondary"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(agentStatusSymbol(c.status), QString::fromUtf8(c.glyph)) << c.status;
        EXPECT_EQ(agentStatusColorName(c.status), QString::fromUtf8(c.colour)) << c.status;
    }
}

TEST(AgentsPresentation, RolesTextCapitalisesEachRole) {
    struct Case {
        std::vector<std::string> roles;
        const char *text;
    };
    // The dash stands for an empty list only; an empty role inside a list stays as an empty piece,
    // giving ", Plan". The capital is made from the whole first letter and not its first byte, so
    // "éclair" becomes "Éclair", and the rest of the word is left alone, as in "QA".
    const std::vector<Case> cases{
        {{}, "-"},
        {{"coding", "review"}, "Coding, Review"},
        {{"spec"}, "Spec"},
        {{"", "plan"}, ", Plan"},
        {{"éclair", "QA"}, "Éclair, QA"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(agentRolesText(c.roles), QString::fromUtf8(c.text));
}

TEST(AgentsPresentation, CardRowsInOrderWithDashForMissingBinary) {
    QuenlarkAgent agent;
    agent.id = "codex";
    agent.name = "Codex";
    agent.command = "codex";
    agent.status = "unavailable";
    // An API key alone does not make the agent usable: the card below still says Not Detected and
    // is dimmed.
    agent.hasAPIKey = true;
    const AgentCardFields card = agentCardFields(agent);
    QStringList shown;
    // Joins label, value and the mono flag into one string per row, so a single comparison covers
    // order, text and font.
    for (const auto &row : card.details)
        shown << row.label + "=" + row.value + (row.mono ? " (mono)" : "");
    // The extra parentheses are needed because braces do not stop the macro from splitting its
    // arguments at the commas.
    EXPECT_EQ(shown, (QStringList{"Status=unavailable", "Roles=-", "Command=codex (mono)", "Binary=- (mono)", "Auth=No",
                                  "API Key=Yes"}));
    EXPECT_EQ(card.availability, QStringLiteral("Not Detected"));
    EXPECT_EQ(card.usable, QStringLiteral("No"));
    EXPECT_TRUE(card.dimmed);
}

// The card's row has a value for each role AgentCard declares (`id` is the
// item's own, so the agent's id is agentId), and the details reach QML as
// agentDetailRow values in order.
TEST(AgentsPresentation, CardRowsHaveTheRolesTheCardDeclares) {
    using Roles = testsupport::RowRoles<AgentCardRow>;
    // The names are compared in alphabetical order, so a role added to the card must be entered at
    // its sorted place.
    const QStringList declared{"agentId", "availability", "details",      "dimmed",
                               "name",    "statusColor",  "statusSymbol", "usable"};
    EXPECT_EQ(Roles::names(), declared);
    EXPECT_TRUE(Roles::distinct());

    QuenlarkAgent found;
    found.id = "claude-code";
    found.name = "Claude Code";
    found.command = "claude";
    found.binaryPath = "/usr/bin/claude";
    found.status = "likely-subscription";
    found.hasAuth = true;
    found.usable = true;
    found.roles = {"coding", "review"};
    struct Case {
        const char *what;
        QuenlarkAgent agent;
        const char *availability;
        bool dimmed;
    };
    // The second agent is default-built, to show that the row still gives a value for each role
    // when no field was filled in.
    const Case cases[] = {
        {"detected", found, "Detected", false},
        {"nothing known", QuenlarkAgent{}, "Not Detected", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const AgentCardRow row{c.agent.id, agentCardFields(c.agent)};
        EXPECT_EQ(Roles::missing(row), QStringList());
        EXPECT_EQ(AgentCardRow::roleData(row, AgentCardRow::AgentIdRole).toString(),
                  QString::fromStdString(c.agent.id));
        EXPECT_EQ(AgentCardRow::roleData(row, AgentCardRow::AvailabilityRole).toString(),
                  QString::fromUtf8(c.availability));
        EXPECT_EQ(AgentCardRow::roleData(row, AgentCardRow::DimmedRole).toBool(), c.dimmed);
        const QVariantList details = AgentCardRow::roleData(row, AgentCardRow::DetailsRole).toList();
        // Both agents give six rows, so a blank field keeps its row here, unlike in the approval
        // details. This must be an ASSERT because the loop uses the same index on the row's own
        // details.
        ASSERT_EQ(details.size(), 6);
        for (qsizetype i = 0; i < details.size(); ++i) {
            // Checked before the value is read, because value() gives a default-built row when the
            // type does not fit, and the comparison would then hide the real cause.
            ASSERT_TRUE(details[i].canConvert<AgentDetailRow>()) << i;
            EXPECT_EQ(details[i].value<AgentDetailRow>(), row.fields.details[static_cast<std::size_t>(i)]) << i;
        }
    }
}
