// The command-line table's argument readers and edge cases; refusal of values
// that would be read as options. (Every row's full vector is checked against
// the stand-ins' argv log in CommandRunnerTest.)

#include "gateway/LocalCLIArguments.h"

#include <gtest/gtest.h>

using namespace Quenlark;

using nlohmann::json;
using Words = std::vector<std::string>;

namespace {

std::optional<Words> vectorFor(const std::string &method, const json &args) {
    auto result = Quenlark::localCLIArguments(method, args, "quenlark", "pellory");
    EXPECT_TRUE(result.has_value()) << method << ": " << result.error().errorDescription();
    return result ? *result : std::nullopt;
}

} // namespace

TEST(CommandTable, ReadersAndOptionalAdditions) {
    struct Case {
        const char *name;
        const char *method;
        json args;
        std::optional<Words> expected;
    };
    const std::vector<Case> cases = {
        {"missing runId", "inspectRun", json::object(), std::nullopt},
        {"null runId", "inspectRun", {{"runId", nullptr}}, std::nullopt},
        {"array runId", "inspectRun", {{"runId", json::array()}}, std::nullopt},
        {"object runId", "inspectRun", {{"runId", json::object()}}, std::nullopt},
        {"number runId", "inspectRun", {{"runId", 42}}, Words{"quenlark", "inspect", "42", "--format", "json"}},
        {"empty runId", "inspectRun", {{"runId", ""}}, Words{"quenlark", "inspect", "", "--format", "json"}},
        {"iteration 2",
         "approveNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"iteration", 2}},
         Words{"quenlark", "approve", "r", "--node", "n", "--format", "json", "--iteration", "2"}},
        {"iteration 2.0",
         "approveNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"iteration", 2.0}},
         Words{"quenlark", "approve", "r", "--node", "n", "--format", "json", "--iteration", "2"}},
        {"iteration text 2",
         "approveNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"iteration", "2"}},
         Words{"quenlark", "approve", "r", "--node", "n", "--format", "json", "--iteration", "2"}},
        {"iteration text 2.0",
         "approveNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"iteration", "2.0"}},
         Words{"quenlark", "approve", "r", "--node", "n", "--format", "json"}},
        {"iteration x",
         "approveNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"iteration", "x"}, {"note", "ok"}},
         Words{"quenlark", "approve", "r", "--node", "n", "--format", "json", "--note", "ok"}},
        {"issue 007", "getIssue", {{"number", "007"}}, Words{"pellory", "issue", "view", "007", "--json"}},
        {"issue 12a", "getIssue", {{"number", "12a"}}, std::nullopt},
        {"remote Yes",
         "createBookmark",
         {{"name", "b"}, {"changeID", "c"}, {"remote", "Yes"}},
         Words{"pellory", "bookmark", "create", "b", "--change", "c", "--json", "--remote"}},
        {"remote false",
         "createBookmark",
         {{"name", "b"}, {"changeID", "c"}, {"remote", false}},
         Words{"pellory", "bookmark", "create", "b", "--change", "c", "--json"}},
        {"landing additions",
         "createLanding",
         {{"title", "T"}, {"body", "B"}, {"target", "main"}, {"stack", true}},
         Words{"pellory", "land", "create", "--json", "--title", "T", "--body", "B", "--target", "main", "--stack"}},
        {"inputs object",
         "runWorkflow",
         {{"workflowPath", "w.tsx"}, {"inputs", {{"b", 1}, {"a", "x y"}}}},
         Words{"quenlark", "up", "w.tsx", "--detach", "true", "--format", "json", "--input", R"({"a":"x y","b":1})"}},
        {"inputs null",
         "runWorkflow",
         {{"workflowPath", "w.tsx"}, {"inputs", nullptr}},
         Words{"quenlark", "up", "w.tsx", "--detach", "true", "--format", "json"}},
        {"changeDiff without id", "changeDiff", json::object(), Words{"pellory", "change", "diff"}},
        {"search users", "search", {{"scope", "users"}, {"query", "q"}}, std::nullopt},
        {"search issues",
         "search",
         {{"scope", "issues"}, {"query", "q"}, {"issueState", "open"}, {"limit", 20}},
         Words{"pellory", "search", "issues", "q", "--json", "--state", "open", "--limit", "20"}},
        {"search code ignores state",
         "search",
         {{"scope", "code"}, {"query", "q"}, {"issueState", "open"}},
         Words{"pellory", "search", "code", "q", "--json"}},
        {"deny reads reason only",
         "denyNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"note", "ignored"}},
         Words{"quenlark", "deny", "r", "--node", "n", "--format", "json"}},
        {"deny reason",
         "denyNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"reason", "why"}},
         Words{"quenlark", "deny", "r", "--node", "n", "--format", "json", "--note", "why"}},
        {"case differs", "listruns", json::object(), std::nullopt},
        {"no row", "rerunRun", {{"runId", "r"}}, std::nullopt},
        {"boolean text reads as 1",
         "viewChange",
         {{"changeID", true}},
         Words{"pellory", "change", "show", "1", "--json"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vectorFor(c.method, c.args), c.expected);
    }
}

TEST(CommandTable, ProgramWordsComeFromTheContext) {
    auto result = Quenlark::localCLIArguments("listRuns", json::object(), "/opt/q/bin/quenlark", "pel");
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((**result)[0], "/opt/q/bin/quenlark");
}

TEST(CommandTable, RefusesOptionLikePositionalValues) {
    const std::vector<std::pair<const char *, json>> refused = {
        {"inspectRun", {{"runId", "--help"}}},
        {"cancelRun", {{"runId", "-rf"}}},
        {"getNodeOutput", {{"runId", "r"}, {"nodeId", "--iteration=9"}}},
        {"getIssue", {{"number", -5}}},
        {"search", {{"scope", "code"}, {"query", "-x"}}},
        {"changeDiff", {{"changeID", "--stat"}}},
    };
    for (const auto &[method, args] : refused) {
        SCOPED_TRACE(method);
        auto result = Quenlark::localCLIArguments(method, args, "quenlark", "pellory");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), QuenlarkError::Kind::cli);
        EXPECT_NE(result.error().message().find("beginning with \"-\""), std::string::npos);
    }
    // Option values may begin with "-": they follow their option word.
    auto note = Quenlark::localCLIArguments("approveNode", {{"runId", "r"}, {"nodeId", "n"}, {"note", "-1 looks fine"}},
                                            "quenlark", "pellory");
    ASSERT_TRUE(note && *note);
    EXPECT_EQ((**note).back(), "-1 looks fine");
}
