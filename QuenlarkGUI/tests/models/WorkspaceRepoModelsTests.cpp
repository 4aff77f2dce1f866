// Workspaces, workspace snapshots and the hosted-repository records.

#include "ModelTestSupport.h"
#include "models/PelloryBookmark.h"
#include "models/PelloryChange.h"
#include "models/PelloryRepo.h"
#include "models/PelloryWorkflow.h"
#include "models/PelloryWorkflowRun.h"
#include "models/Workspace.h"
#include "models/WorkspaceSnapshot.h"

using namespace Quenlark;

using nlohmann::json;

TEST(WorkspaceDecoding, IdsNamesAndStatus) {
    const struct {
        const char *json;
        const char *id;
        const char *name;
        std::optional<std::string> status;
    } cases[] = {
        {R"({"id":42})", "42", "42", std::nullopt},
        {R"({"id":" ws-1 ","displayName":"Main"})", "ws-1", "Main", std::nullopt},
        {R"({"id":"w","name":"  ","displayName":"Main"})", "w", "w", std::nullopt},
        {R"({"id":"w","name":" Dev "})", "w", "Dev", std::nullopt},
        {R"({"id":"w","status":" ","state":"running"})", "w", "w", std::nullopt},
        {R"({"id":"w","state":" running "})", "w", "w", "running"},
    };
    for (const auto &c : cases) {
        const Workspace workspace = decodeOk<Workspace>(c.json);
        EXPECT_EQ(workspace.id, c.id) << c.json;
        EXPECT_EQ(workspace.name, c.name) << c.json;
        EXPECT_EQ(workspace.status, c.status) << c.json;
    }
    EXPECT_EQ(decodeOk<Workspace>(R"({"id":"w","created_at":" 2024-01-01 "})").createdAt, "2024-01-01");
    EXPECT_EQ(decodeOk<Workspace>(R"({"id":"w","createdAt":"a","created_at":"b"})").createdAt, "a");
    expectRoundTrip(decodeOk<Workspace>(R"({"id":" w ","name":" n ","state":" s ","created_at":" c "})"));
}

TEST(WorkspaceDecoding, Failures) {
    for (const char *text : {R"({})", R"({"id":"  "})", R"({"id":null})", R"({"id":1.5})", R"({"id":true})"}) {
        const DecodingError error = decodeFails<Workspace>(text);
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << text;
        EXPECT_EQ(error.debugDescription(), "Workspace id is required") << text;
        EXPECT_EQ(error.codingPath().back().stringValue, "id") << text;
    }
    // Both time keys are read, so a numeric "created_at" fails beside a good "createdAt".
    EXPECT_EQ(decodeFails<Workspace>(R"({"id":"w","createdAt":"2024","created_at":5})").kind(),
              DecodingError::Kind::typeMismatch);
    EXPECT_EQ(decodeFails<Workspace>(R"({"id":"w","name":3})").kind(), DecodingError::Kind::typeMismatch);
    // "displayName" is not read while "name" is present.
    EXPECT_EQ(decodeOk<Workspace>(R"({"id":"w","name":"n","displayName":3})").name, "n");
}

TEST(WorkspaceSnapshotDecoding, Identifiers) {
    const WorkspaceSnapshot snapshot = decodeOk<WorkspaceSnapshot>(R"({"id":3,"workspace_id":7,"name":"  "})");
    EXPECT_EQ(snapshot.id, "3");
    EXPECT_EQ(snapshot.workspaceId, "7");
    EXPECT_FALSE(snapshot.name.has_value());
    expectRoundTrip(snapshot);

    const struct {
        const char *json;
        const char *message;
        const char *key;
    } failures[] = {
        {R"({"workspaceId":"w"})", "Workspace snapshot id is required", "id"},
        {R"({"id":"s","workspaceId":"","workspace_id":"w1"})", "Workspace snapshot workspaceId is required",
         "workspaceId"},
        {R"({"id":"s"})", "Workspace snapshot workspaceId is required", "workspaceId"},
    };
    for (const auto &f : failures) {
        const DecodingError error = decodeFails<WorkspaceSnapshot>(f.json);
        EXPECT_EQ(error.debugDescription(), f.message) << f.json;
        EXPECT_EQ(error.codingPath().back().stringValue, f.key) << f.json;
    }
    EXPECT_EQ(decodeOk<WorkspaceSnapshot>(R"({"id":"s","workspaceId":{},"workspace_id":"w1"})").workspaceId, "w1");
}

// The hosted-repository records take the tool's snake_case keys with their
// declared JSON types only.
TEST(PelloryRecords, StrictTypesAndKeys) {
    const struct {
        const char *json;
        bool decodes;
    } workflows[] = {
        {R"({"id":1,"name":"ci","path":".pellory/ci.yml","is_active":true})", true},
        {R"({"id":1,"name":"ci","path":"p","is_active":true,"repository_id":9,"created_at":"c"})", true},
        {R"({"id":"1","name":"ci","path":"p","is_active":true})", false},
        {R"({"id":1,"name":5,"path":"p","is_active":true})", false},
        {R"({"id":1,"name":"ci","path":"p","is_active":"true"})", false},
        {R"({"id":1,"name":"ci","path":"p"})", false},
        {R"({"id":1,"name":"ci","path":"p","is_active":true,"repository_id":"9"})", false},
        {R"({"id":1,"name":"ci","path":"p","isActive":true})", false},
    };
    for (const auto &w : workflows)
        EXPECT_EQ(PelloryWorkflow::decode(json::parse(w.json)).has_value(), w.decodes) << w.json;
    const PelloryWorkflow workflow = decodeOk<PelloryWorkflow>(workflows[0].json);
    EXPECT_FALSE(workflow.repositoryID.has_value());
    EXPECT_EQ(workflow.encode(), json::parse(workflows[0].json));

    const PelloryRepo repo = decodeOk<PelloryRepo>(R"({"id":3,"fullName":"ignored"})");
    EXPECT_EQ(repo.id, 3);
    EXPECT_FALSE(repo.fullName.has_value());
    expectRoundTrip(decodeOk<PelloryRepo>(
        R"({"id":3,"name":"r","full_name":"o/r","owner":"o","default_bookmark":"main","is_public":false,
            "is_archived":false,"num_issues":2,"num_stars":0,"created_at":"c","updated_at":"u"})"));
    decodeFails<PelloryRepo>(R"({"is_public":1})");
    decodeFails<PelloryRepo>(R"({"num_stars":"2"})");

    const PelloryWorkflowRun emptyRun = decodeOk<PelloryWorkflowRun>("{}");
    EXPECT_EQ(emptyRun, PelloryWorkflowRun{});
    expectRoundTrip(decodeOk<PelloryWorkflowRun>(
        R"({"id":5,"workflow_definition_id":1,"status":"queued","trigger_event":"push","trigger_ref":"main",
            "trigger_commit_sha":"abc","started_at":"s","completed_at":null,"session_id":"x","steps":["a","b"]})"));
    decodeFails<PelloryWorkflowRun>(R"({"steps":["a",1]})");

    const PelloryChange change =
        decodeOk<PelloryChange>(R"({"change_id":"kx","author":{"email":"a@x"},"bookmarks":[]})");
    ASSERT_TRUE(change.author.has_value());
    EXPECT_FALSE(change.author->name.has_value());
    EXPECT_EQ(change.author->email, "a@x");
    expectRoundTrip(change);
    for (const char *bad : {R"({"commit_id":"c"})", R"({"change_id":"k","author":"ann"})",
                            R"({"change_id":"k","bookmarks":"main"})", R"({"change_id":"k","is_empty":0})"})
        decodeFails<PelloryChange>(bad);

    expectRoundTrip(decodeOk<PelloryBookmark>(
        R"({"name":"main","target_change_id":"k","target_commit_id":"c","is_tracking_remote":true})"));
    decodeFails<PelloryBookmark>(R"({"target_change_id":"k"})");
    decodeFails<PelloryBookmark>(R"({"name":"m","is_tracking_remote":"yes"})");
}
