// The quick-launch sheet: editor texts seeded from the suggestions and
// defaults, texts converted by declared type, one request per launch press,
// and a failure kept in place.

#include "workflows/QuickLaunchConfirmSheet.h"

#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

WorkflowLaunchField field(const char *key, std::optional<std::string> type = std::nullopt,
                          std::optional<std::string> defaultValue = std::nullopt) {
    return {key, key, std::move(type), std::move(defaultValue), false};
}

JSONValue parsed(const char *text) { return *JSONValue::parse(text); }

} // namespace

TEST(QuickLaunchSheet, SeedValues) {
    const std::vector<WorkflowLaunchField> fields{field("s"),
                                                  field("n", "number"),
                                                  field("o", "object"),
                                                  field("d", "string", "fallback"),
                                                  field("e"),
                                                  field("dup", "string", "first"),
                                                  field("dup", "string", "second")};
    const std::map<std::string, JSONValue> inputs{{"s", JSONValue::string("hello")},
                                                  {"n", JSONValue::number(42)},
                                                  {"o", parsed(R"({"b":1,"a":[true,null]})")},
                                                  {"unused", JSONValue::string("x")}};
    const auto values = quickLaunchSeedValues(fields, inputs);
    EXPECT_EQ(values.at("s"), "hello");
    EXPECT_EQ(values.at("n"), "42");
    EXPECT_EQ(values.at("o"), R"({"a":[true,null],"b":1})");
    EXPECT_EQ(values.at("d"), "fallback");
    EXPECT_EQ(values.at("e"), "");
    EXPECT_EQ(values.at("dup"), "second");
    EXPECT_FALSE(values.contains("unused"));
}

TEST(QuickLaunchSheet, CoerceLaunchValue) {
    struct Case {
        const char *text;
        std::optional<std::string> type;
        JSONValue expected;
    };
    const std::vector<Case> cases{
        {"42", "number", JSONValue::number(42)},      {"4 2", "number", JSONValue::string("4 2")},
        {"1.5e3", "double", JSONValue::number(1500)}, {"7", "Number", JSONValue::number(7)},
        {"7", " number", JSONValue::string("7")},     {"Yes", "boolean", JSONValue::boolean(true)},
        {"0", "bool", JSONValue::boolean(false)},     {"on", "boolean", JSONValue::string("on")},
        {"[1, 2]", "object", parsed("[1,2]")},        {"{bad", "json", JSONValue::string("{bad")},
        {"[1]", "list", JSONValue::string("[1]")},    {"true", std::nullopt, JSONValue::string("true")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(coerceLaunchValue(c.text, c.type), c.expected) << c.text << " as " << c.type.value_or("(none)");
}

TEST(QuickLaunchSheet, CoercedInputsTrimAndLeaveOutEmptyTexts) {
    const std::vector<WorkflowLaunchField> fields{
        {"Flag", "flag", "boolean", std::nullopt, true}, field("count", "integer"), field("note"), field("blank")};
    const std::map<std::string, std::string> values{
        {"flag", "  true \n"}, {"count", " 7 "}, {"note", " hi there "}, {"blank", "  "}};
    const auto inputs = quickLaunchCoercedInputs(fields, values);
    EXPECT_EQ(inputs, (std::map<std::string, JSONValue>{{"flag", JSONValue::boolean(true)},
                                                        {"count", JSONValue::number(7)},
                                                        {"note", JSONValue::string("hi there")}}));
    EXPECT_TRUE(quickLaunchCoercedInputs({}, {{"x", "1"}}).empty());
}

struct QuickLaunchLaunch : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    std::vector<QString> launched;
    int dismissed = 0;

    std::unique_ptr<QuickLaunchConfirmSheet> sheet(std::vector<WorkflowLaunchField> fields,
                                                   std::map<std::string, JSONValue> inputs = {}) {
        Workflow workflow;
        workflow.id = "wf-1";
        workflow.name = "Nightly";
        workflow.relativePath = "  .quenlark/workflows/nightly.tsx ";
        return std::make_unique<QuickLaunchConfirmSheet>(
            &client, workflow, std::move(fields), std::move(inputs), QString(), QString(),
            QuickLaunchConfirmSheet::Callbacks{[this](const QString &id) { launched.push_back(id); },
                                               [this] { ++dismissed; }});
    }
    void TearDown() override { engine->releaseAll(); }
};

TEST_F(QuickLaunchLaunch, DoubleLaunchSendsOneRequest) {
    auto s = sheet({}, {{"ignored", JSONValue::string("x")}});
    EXPECT_EQ(s->title(), QStringLiteral("Launch Nightly"));
    engine->script("runWorkflow", {R"({"runId":"run-9"})", true, 1});
    s->confirmLaunch();
    s->confirmLaunch();
    EXPECT_TRUE(s->isLaunching());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("runWorkflow") == 1; }, 5000));
    engine->release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launched.empty(); }, 5000));
    EXPECT_EQ(launched, std::vector<QString>{QStringLiteral("run-9")});
    EXPECT_EQ(engine->count("runWorkflow"), 1);
    const json args = engine->argumentsOf("runWorkflow")[0];
    EXPECT_EQ(args.value("workflowPath", ""), ".quenlark/workflows/nightly.tsx");
    EXPECT_EQ(args.at("inputs"), json::object());
    EXPECT_FALSE(s->isLaunching());
}

TEST_F(QuickLaunchLaunch, AFailureStaysInPlaceUntilTheNextLaunch) {
    auto s = sheet({field("n", "number")}, {{"n", JSONValue::number(3)}});
    engine->fail("runWorkflow", "engine offline");
    s->confirmLaunch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->isLaunching(); }, 5000));
    EXPECT_EQ(s->errorMessageText(), QStringLiteral("Failed to launch: engine offline"));
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(s->value(QStringLiteral("n")), QStringLiteral("3"));

    engine->script("runWorkflow", {R"({"runId":"run-2"})", true, 1});
    s->setValue(QStringLiteral("n"), QStringLiteral(" 5 "));
    s->confirmLaunch();
    EXPECT_FALSE(s->errorMessage().has_value()); // cleared when the launch starts
    engine->release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launched.empty(); }, 5000));
    EXPECT_EQ(engine->argumentsOf("runWorkflow").back().at("inputs"), (json{{"n", 5}}));
    s->dismiss();
    EXPECT_EQ(dismissed, 1);
}
