#include "ModelTestSupport.h"
#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "models/ModelList.h"
#include "models/WorkflowDoctorIssue.h"

using namespace Quenlark;

using nlohmann::json;

TEST(ApprovalDecoding, IdentityIterationAndDefaults) {
    struct Case {
        const char *json;
        const char *id;
        std::optional<std::int64_t> iteration;
    };
    const Case cases[] = {
        {R"({"run_id":"r1","node_id":"gate"})", "r1:gate:0", std::nullopt},
        {R"({"run_id":"r1","node_id":"gate","attempt":"3"})", "r1:gate:3", 3},
        {R"({"runId":"r1","nodeId":"n1","iteration":"x","attempt":2})", "r1:n1:2", 2},
        {R"({"runId":"r1","nodeId":"n1","iteration":4,"attempt":2})", "r1:n1:4", 4},
        {R"({"runId":"r1","nodeId":"n1","id":""})", "", std::nullopt},
        {R"({"runId":"r1","nodeId":"n1","id":"a-1","iteration":1.5})", "a-1", std::nullopt},
    };
    for (const Case &c : cases) {
        const Approval approval = decodeOk<Approval>(c.json);
        EXPECT_EQ(approval.id, c.id) << c.json;
        EXPECT_EQ(approval.iteration, c.iteration) << c.json;
    }
}

TEST(ApprovalDecoding, StatusTimesAndAlternates) {
    const std::int64_t before = currentMs();
    const Approval bare = decodeOk<Approval>(R"({"run_id":"r1","node_id":"n1"})");
    EXPECT_EQ(bare.status, "pending");
    EXPECT_GE(bare.requestedAt, before);
    EXPECT_LE(bare.requestedAt, currentMs());
    EXPECT_FALSE(bare.resolvedAt.has_value());

    // An ISO text is not read as a time: the next key decides.
    const Approval timed = decodeOk<Approval>(
        R"({"runId":"r","nodeId":"n","status":" Waiting ","requestedAt":"2024-01-01T00:00:00Z",
            "requested_at_ms":"1700000000000","decidedAt":5,"resolvedAt":7,
            "decided_by":"ann","transport_source":"synthetic","workflow_path":"wf.tsx","payload":"{}"})");
    EXPECT_EQ(timed.status, " Waiting "); // kept verbatim
    EXPECT_EQ(timed.requestedAt, 1700000000000);
    EXPECT_EQ(timed.resolvedAt, 7);
    EXPECT_EQ(timed.resolvedBy, "ann");
    EXPECT_EQ(timed.source, "synthetic");
    EXPECT_EQ(timed.workflowPath, "wf.tsx");
    EXPECT_EQ(timed.payload, "{}");

    EXPECT_EQ(decodeOk<Approval>(R"({"runId":"r","nodeId":"n","decided_at_ms":"9"})").resolvedAt, 9);
    // 2^63 - 1 survives: times never pass through a double.
    EXPECT_EQ(decodeOk<Approval>(R"({"runId":"r","nodeId":"n","requestedAt":9223372036854775807})").requestedAt,
              INT64_MAX);
}

TEST(ApprovalDecoding, Failures) {
    const struct {
        const char *json;
        DecodingError::Kind kind;
        const char *lastKey;
    } cases[] = {
        {R"({"nodeId":"n"})", DecodingError::Kind::keyNotFound, "run_id"},
        {R"({"runId":"r"})", DecodingError::Kind::keyNotFound, "node_id"},
        {R"({"runId":5,"run_id":"r1","nodeId":"n"})", DecodingError::Kind::typeMismatch, "runId"},
        {R"({"runId":"r","nodeId":"n","gate":3})", DecodingError::Kind::typeMismatch, "gate"},
        {R"({"runId":"r","nodeId":"n","payload":{"a":1}})", DecodingError::Kind::typeMismatch, "payload"},
        {R"({"runId":null,"run_id":null,"nodeId":"n"})", DecodingError::Kind::valueNotFound, "run_id"},
    };
    for (const auto &c : cases) {
        const DecodingError error = decodeFails<Approval>(c.json);
        EXPECT_EQ(error.kind(), c.kind) << c.json;
        ASSERT_FALSE(error.codingPath().empty()) << c.json;
        EXPECT_EQ(error.codingPath().back().stringValue, c.lastKey) << c.json;
    }
    // One bad element fails the whole list, and the error names its position.
    auto list = decodeModelList<Approval>(json::parse(R"([{"runId":"r","nodeId":"n"},{"runId":"r","nodeId":1}])"));
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().pathText(), "[1].nodeId");
}

TEST(ApprovalDecoding, EncodesCamelCaseOnly) {
    const Approval approval = decodeOk<Approval>(
        R"({"run_id":"r1","node_id":"g","workflow_path":"w","resolved_at_ms":4,"resolved_by":"b","transport_source":"s"})");
    const json encoded = approval.encode();
    for (const auto &[key, value] : encoded.items())
        EXPECT_EQ(key.find('_'), std::string::npos) << key;
    EXPECT_TRUE(encoded.contains("requestedAt")); // written even when defaulted
    EXPECT_FALSE(encoded.contains("iteration"));
    EXPECT_EQ(encoded["resolvedAt"], 4);
    expectRoundTrip(approval);
}

TEST(ApprovalDecisionDecoding, ActionNormalisation) {
    const std::pair<const char *, const char *> cases[] = {
        {R"({"decision":" APPROVE "})", "approved"},
        {R"({"action":"Approved"})", "approved"},
        {R"({"decision":"DENIED"})", "denied"},
        {R"({"action":"deny","decision":"approve"})", "denied"},
        {R"({"status":"waiting-approval"})", "pending"},
        {R"({"status":"Blocked"})", "pending"},
        {R"({"action":"rejected"})", "unknown"},
        {R"({"action":"","decision":"approve"})", "pending"},
        {R"({"action":null,"decision":"approve"})", "approved"},
        {R"({})", "pending"},
    };
    for (const auto &[fields, action] : cases) {
        json object = json::parse(fields);
        object["id"] = "d1";
        object["runId"] = "r";
        object["nodeId"] = "n";
        auto decision = ApprovalDecision::decode(object);
        ASSERT_TRUE(decision.has_value()) << fields;
        EXPECT_EQ(decision->action, action) << fields;
    }
    EXPECT_EQ(normalizeApprovalAction(std::nullopt), "pending");
    EXPECT_EQ(normalizeApprovalAction("\n\tWaiting\n"), "pending");
}

TEST(ApprovalDecisionDecoding, RequiredIdAndOptionalTimes) {
    const DecodingError missing = decodeFails<ApprovalDecision>(R"({"runId":"r","nodeId":"n"})");
    EXPECT_EQ(missing.kind(), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(missing.codingPath().back().stringValue, "id");
    EXPECT_EQ(decodeFails<ApprovalDecision>(R"({"id":"d","runId":"r","nodeId":"n","action":true})").kind(),
              DecodingError::Kind::typeMismatch);

    const ApprovalDecision decision = decodeOk<ApprovalDecision>(
        R"({"id":"d","run_id":"r","node_id":"n","attempt":"2","decided_at":"11","note":"ok","reason":"fine"})");
    EXPECT_EQ(decision.iteration, 2);
    EXPECT_EQ(decision.resolvedAt, 11);
    EXPECT_FALSE(decision.requestedAt.has_value()); // no current-time default
    EXPECT_EQ(decision.note, "ok");
    expectRoundTrip(decision);
}

TEST(WorkflowDoctorIssue, IdentityAndStrictKeys) {
    const WorkflowDoctorIssue issue =
        decodeOk<WorkflowDoctorIssue>(R"({"check":"imports","severity":"error","message":"x"})");
    EXPECT_EQ(issue.id(), "imports:error:x");
    expectRoundTrip(issue);
    EXPECT_EQ(decodeFails<WorkflowDoctorIssue>(R"({"check":"c","severity":"s"})").kind(),
              DecodingError::Kind::keyNotFound);
    EXPECT_EQ(decodeFails<WorkflowDoctorIssue>(R"({"check":"c","severity":1,"message":"m"})").kind(),
              DecodingError::Kind::typeMismatch);
}
