// The node inspector's panel and output tab: the derived texts as tables
// (default tab, role sentences, header, tool calls, number and string texts,
// output layout), the output tab controller over a scripted fetcher, and the
// panel's view model over a store.

#include "InspectorTestSupport.h"

#include "foundation/LenientJSON.h"
#include "inspector/InspectorValue.h"
#include "inspector/LogsTabController.h"
#include "inspector/NodeInspectorViewModel.h"
#include "inspector/OutputTabController.h"
#include "runkit/RunPresentation.h"

#include <QTest>

#include <limits>
#include <tuple>

using namespace Quenlark;
using namespace inspectortest;

namespace {

// Fills in the fields that the decoder gets in each test. emplace leaves an existing key alone, so
// a test states only what matters to it: {"id", 42} stays 42, and without it the id is 7. The
// argument must be a JSON object. If decoding fails, the test fails with the JSON printed and the
// result is null.
DevToolsNodePtr makeNode(const json &value) {
    json full = value;
    full.emplace("id", 7);
    full.emplace("name", "n");
    full.emplace("children", json::array());
    full.emplace("depth", 0);
    full.emplace("props", json::object());
    full.emplace("type", "task");
    auto node = DevToolsNode::decode(full);
    EXPECT_TRUE(node) << full;
    return node ? *node : nullptr;
}

// The decoded result is used unchecked, so pass only JSON that has a JSONValue form.
JSONValue value(const json &j) { return *JSONValue::decode(j); }

// Each fetch waits its scripted delay, then answers its scripted result.
struct FakeOutputFetcher final : NodeOutputFetching {
    struct Reply {
        NodeOutputResult result;
        std::chrono::milliseconds delay{0};
    };
    // The ids are taken by value because the coroutine may sleep, and references to the caller's
    // strings might not last that long.
    QCoro::Task<NodeOutputResult> getNodeOutput(std::string runId, std::string nodeId,
                                                std::optional<std::int64_t> iteration) override {
        // Recorded before any wait, so a test can check the request as soon as the controller has
        // made it. A missing iteration is written "nil", as in "r1|review|nil".
        requests.push_back(runId + "|" + nodeId + "|" + (iteration ? std::to_string(*iteration) : "nil"));
        // With nothing scripted the answer is a produced row {"a": 1}, so tests queue only the
        // replies they care about. The reply is moved out before its place in the queue is
        // removed.
        Reply reply = replies.empty() ? Reply{produced({{"a", 1}})} : std::move(replies.front());
        if (!replies.empty())
            replies.pop_front();
        // Without a delay the fetch never suspends, and the answer is ready when the call returns.
        if (reply.delay.count() > 0)
            co_await QCoro::sleepFor(reply.delay);
        // Counted after the sleep, so a test can wait for an answer to arrive even when the
        // controller then drops it.
        ++answered;
        co_return reply.result;
    }
    // JSON that is not an object leaves the row empty, because a row is a set of named fields.
    static NodeOutputResponse produced(const json &row, NodeOutputStatus status = NodeOutputStatus::produced) {
        NodeOutputResponse r;
        r.status = status;
        r.row = value(row).asObject() ? std::optional(*value(row).asObject()) : std::nullopt;
        return r;
    }
    std::vector<std::string> requests;
    std::deque<Reply> replies;
    int answered = 0;
};

struct Logs {
    InspectorLogSink sink() {
        return [this](LogCategory, LogLevel, std::string_view message, const LogMetadata &metadata) {
            // The message comes as a view that need not outlive the call, so its text is copied.
            lines.push_back({std::string(message), metadata});
        };
    }
    // Matches the whole message and keeps the order of logging, so index 0 is the earliest such
    // line.
    std::vector<std::pair<std::string, LogMetadata>> named(std::string_view message) const {
        std::vector<std::pair<std::string, LogMetadata>> out;
        for (const auto &line : lines)
            if (line.first == message)
                out.push_back(line);
        return out;
    }
    std::vector<std::pair<std::string, LogMetadata>> lines;
};

} // namespace

TEST(NodeInspectorTexts, DefaultTabByStateAndProps) {
    struct Case {
        const char *name;
        json node;
        // No value means that the selected tab stays as it is, which differs from choosing logs.
        std::optional<InspectorTab> tab;
    };
    // The state is matched exactly and decides first. A failed node opens output if the key is
    // present, even as null, and otherwise logs; its diff is not considered. A finished node tries
    // output, then diff, then logs. Other states, a missing one and a numeric one give logs,
    // whatever else the props hold. The cases leave the type to makeNode, which makes them tasks,
    // except for the sequence.
    const std::vector<Case> cases = {
        {"failed with output null", {{"props", {{"state", "failed"}, {"output", nullptr}}}}, InspectorTab::output},
        {"failed with diff only", {{"props", {{"state", "failed"}, {"diff", {{"files", 1}}}}}}, InspectorTab::logs},
        {"finished with output", {{"props", {{"state", "finished"}, {"output", {{"a", 1}}}}}}, InspectorTab::output},
        {"finished with only diff", {{"props", {{"state", "finished"}, {"diff", "x"}}}}, InspectorTab::diff},
        {"finished with neither", {{"props", {{"state", "finished"}}}}, InspectorTab::logs},
        {"running with output", {{"props", {{"state", "running"}, {"output", 1}}}}, InspectorTab::logs},
        {"numeric state", {{"props", {{"state", 3}, {"output", 1}}}}, InspectorTab::logs},
        {"no state", {{"props", {{"output", 1}}}}, InspectorTab::logs},
        {"FINISHED is not finished", {{"props", {{"state", "FINISHED"}, {"output", 1}}}}, InspectorTab::logs},
        {"a sequence keeps the tab", {{"type", "sequence"}, {"props", {{"state", "finished"}}}}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(defaultInspectorTab(*makeNode(c.node)), c.tab);
    }
}

TEST(NodeInspectorTexts, RoleSentencesAndHeaderTexts) {
    EXPECT_EQ(nodeRoleDescription(QuenlarkNodeType::sequence), "Runs children in order, one after another.");
    EXPECT_EQ(nodeRoleDescription(QuenlarkNodeType::tryCatch),
              "Handles success/failure branches with catch/finally semantics.");
    // An unknown type still decodes, to a fallback type with a sentence of its own, so a node of a
    // new kind can be shown.
    EXPECT_EQ(nodeRoleDescription(makeNode({{"type", "no-such-type"}})->type), "Unknown node type.");

    struct StateCase {
        json state;
        const char *label, *symbol, *color;
    };
    // The label is only a change of letters: capitals, and a space for the hyphen. The symbol and
    // the color need the exact state, so "FAILED" and "failed" share a label while the first gets
    // the neutral circle.
    for (const auto &c : std::vector<StateCase>{
             {"waiting-approval", "WAITING APPROVAL", "pause.circle.fill", "warning"},
             {"FAILED", "FAILED", "circle", "textTertiary"},
             {"failed", "FAILED", "xmark.circle.fill", "danger"},
             {nullptr, "PENDING", "circle", "textTertiary"},
         }) {
        SCOPED_TRACE(c.state.dump());
        json props = json::object();
        // A null in the table stands for a node without any "state" prop, which is then shown as
        // PENDING.
        if (!c.state.is_null())
            props["state"] = c.state;
        const auto node = makeNode({{"props", props}});
        const std::string state = nodeStateText(*node);
        EXPECT_EQ(nodeStateLabel(state), c.label);
        EXPECT_EQ(runTaskStateSymbol(QString::fromStdString(state)).toStdString(), c.symbol);
        EXPECT_EQ(runTaskStateColorName(QString::fromStdString(state)).toStdString(), c.color);
    }

    // The id of the task names the node when there is one. Otherwise the number is used with a
    // "node:" prefix.
    EXPECT_EQ(nodeIdText(*makeNode({{"id", 42}})), "node:42");
    EXPECT_EQ(nodeIdText(*makeNode({{"id", 42}, {"task", {{"nodeId", "plan"}, {"kind", "agent"}}}})), "plan");

    // Parts of a second are cut off toward zero: 59999 ms is 59.999 s and gives "59s", and -1500
    // gives "-1s", not "-2s". From 60 s on, minutes are split off: 125000 ms is 125 s, or 2 times
    // 60 plus 5. A number too large to convert gives no text, just like infinity and NaN.
    for (const auto &[ms, text] : std::vector<std::pair<double, std::optional<std::string>>>{
             {59999, "59s"},
             {60000, "1m 0s"},
             {125000, "2m 5s"},
             {999, "0s"},
             {-1500, "-1s"},
             {1e30, std::nullopt},
             {std::numeric_limits<double>::infinity(), std::nullopt},
             {std::numeric_limits<double>::quiet_NaN(), std::nullopt}})
        EXPECT_EQ(formatDurationMs(ms), text) << ms;
    // A ready timing text wins over the duration, which alone would read "1m 0s".
    EXPECT_EQ(nodeTimingText(*makeNode({{"props", {{"timing", "3s wall"}, {"durationMs", 60000}}}})), "3s wall");
    // A duration given as a string is not parsed, so there is no timing.
    EXPECT_EQ(nodeTimingText(*makeNode({{"props", {{"durationMs", "60000"}}}})), std::nullopt);
}

TEST(NodeInspectorTexts, ToolCallsFromTheFirstKeyThatYieldsAny) {
    struct Case {
        const char *name;
        json props;
        // The fields of a call are, in order, its id, name, side effect and status. The last two
        // may be missing.
        std::vector<InspectorToolCall> calls;
    };
    // A key counts only if it yields a call, so an empty "toolCalls" gives way to "tools". Made-up
    // ids use the position from zero, with skipped elements counted: "text" is 0, so "ls" is
    // tool-call-1. Made-up names count from one, so the same element would be named tool-call-2. A
    // null "id" passes on to "callId", but an empty string is a value and is kept. Numbers and
    // booleans become text.
    const std::vector<Case> cases = {
        {"empty toolCalls falls through to tools",
         {{"toolCalls", json::array()}, {"tools", {{{"name", "grep"}}}}},
         {{"tool-call-0", "grep", std::nullopt, std::nullopt}}},
        {"positions count skipped elements",
         {{"toolCalls", {"text", {{"tool", "ls"}}}}},
         {{"tool-call-1", "ls", std::nullopt, std::nullopt}}},
        {"fallback names count from one", {{"tool_calls", {"x", json::object()}}}, {{"tool-call-1", "tool-call-2"}}},
        {"key order and other keys",
         {{"toolCalls",
           {{{"id", nullptr}, {"callId", "c1"}, {"toolName", "apply"}, {"effect", "read-write"}, {"state", "ok"}},
            {{"id", 7}, {"name", 1.5}, {"side_effect", true}},
            {{"id", ""}, {"function", "f"}, {"status", ""}}}}},
         {{"c1", "apply", "read-write", "ok"}, {"7", "1.5", "true", std::nullopt}, {"", "f", std::nullopt, ""}}},
        {"numbers at and beyond 2^63 keep their form",
         {{"toolCalls", {{{"id", 9223372036854775808.0}, {"name", -0.0}, {"status", 1e-5}}}}},
         {{"9.223372036854776e+18", "0", std::nullopt, "1e-05"}}},
        {"no key", {{"state", "finished"}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inspectorToolCalls(makeNode({{"props", c.props}})->props), c.calls);
    }
    // The text is trimmed first, and nothing left means UNKNOWN. The label is the rest in
    // capitals. The color ignores case, so "Network" gets the warning color, while "read-write"
    // stays neutral.
    for (const auto &[text, label, color] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"   ", "UNKNOWN", "textTertiary"},
                                                                        {"None", "NONE", "textTertiary"},
                                                                        {" read-write\n", "READ-WRITE", "textTertiary"},
                                                                        {"Network", "NETWORK", "warning"},
                                                                        {"filesystem", "FILESYSTEM", "warning"},
                                                                        {"exec", "EXEC", "accent"}})
        EXPECT_EQ(sideEffectStyle(text), (SideEffectStyle{label, color})) << text;
}

TEST(NodeInspectorTexts, NumbersCopiesAndSummaries) {
    // One number has three texts: the one drawn in the row, the one spoken for accessibility and
    // the one copied from the output tab. They must not be exchanged, as the table shows.
    struct Case {
        double number;
        const char *shown, *spoken, *outputCopy;
    };
    // Whole numbers below 1e15 are drawn without a fraction, but spoken with ".0". From 1e15 on,
    // the drawn text has the fraction too, while the copy changes to "1e+15". The sign of -0.0 is
    // kept in all three, unlike in the id and name texts of tool calls.
    for (const auto &c : std::vector<Case>{
             {3, "3", "3.0", "3"},
             {-0.0, "-0", "-0.0", "-0"},
             {0.1, "0.1", "0.1", "0.1"},
             {2.5, "2.5", "2.5", "2.5"},
             {999999999999999, "999999999999999", "999999999999999.0", "999999999999999"},
             {1e15, "1000000000000000.0", "1000000000000000.0", "1e+15"},
             {1e-7, "1e-07", "1e-07", "1e-07"},
         }) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(inspectorNumberText(c.number), c.shown);
        EXPECT_EQ(propAccessibilitySummary(JSONValue::number(c.number)), c.spoken);
        // outputCopyText takes a pointer, so the value needs a name here. A null pointer stands
        // for no value and copies as empty text, whereas a JSON null copied as a prop is the word
        // "null".
        const JSONValue v = JSONValue::number(c.number);
        EXPECT_EQ(outputCopyText(&v), c.outputCopy);
    }
    // Containers are copied as compact JSON with sorted keys and with slashes escaped. A string on
    // its own is copied bare, without quotes or escapes.
    EXPECT_EQ(propCopyText(value({{"b", 1}, {"a", "x/y"}})), R"({"a":"x\/y","b":1})");
    EXPECT_EQ(propCopyText(value("plain")), "plain");
    EXPECT_EQ(propCopyText(value(nullptr)), "null");
    EXPECT_EQ(outputCopyText(nullptr), "");
    EXPECT_EQ(propAccessibilitySummary(value({1, 2, 3})), "array with 3 items");
    // A string of 101 characters is described by its length instead of being read out.
    EXPECT_EQ(propAccessibilitySummary(value(std::string(101, 'x'))), "string, 101 characters");
    // Not finite inside a container: no JSON form, a plain description.
    const JSONValue nan = JSONValue::array({JSONValue::number(std::numeric_limits<double>::quiet_NaN())});
    EXPECT_EQ(nan.prettyPrintedString(), std::nullopt);
    EXPECT_EQ(propCopyText(nan), "[nan]");
}

TEST(NodeInspectorTexts, CopiedKeysFollowTheShownOrder) {
    // "e" + combining acute composes to U+00E9, which sorts after "f".
    const JSONValue object = JSONValue::object({{"e\u0301", JSONValue::number(1)},
                                                {"f", JSONValue::number(2)},
                                                {"Z", JSONValue::number(3)},
                                                {"a", JSONValue::number(4)}});
    // Compared by code point, Z is 90, a is 97, f is 102 and the composed letter is 233. Without
    // composing, the last key would begin with a plain e, 101, and land before f. Only the
    // comparison composes: the returned key keeps its original two code points.
    const auto keys = sortedKeys(*object.asObject());
    EXPECT_EQ(keys, (std::vector<std::string>{"Z", "a", "f", "e\u0301"}));
    // The JSON text must list the keys as sortedKeys does, so a copy reads in the order seen on
    // screen.
    EXPECT_EQ(object.prettyPrintedString(), "{\"Z\":3,\"a\":4,\"f\":2,\"e\u0301\":1}");
}

TEST(NodeInspectorTexts, StringLimitsCountCharacters) {
    struct Case {
        const char *name;
        std::string text;
        bool isLong;
        std::size_t count;
        std::optional<std::string> warning;
    };
    std::string emoji;
    // Each family is five code points in 18 bytes, so the text has 1000 code points and 3600
    // bytes. It must still count as 200 characters, which keeps it on the short side of the limit.
    for (int i = 0; i < 200; ++i)
        emoji += "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one family each
    // Both limits are exclusive: 200 characters are not long and 1,000,000 give no warning, while
    // one more does. The size is rounded down: 1,000,001 bytes divided by 1024 is 976.6, shown as
    // 976 KB, and 1,048,576 bytes are exactly 1 MB.
    const std::vector<Case> cases = {
        {"200", std::string(200, 'a'), false, 200, std::nullopt},
        {"201", std::string(201, 'a'), true, 201, std::nullopt},
        {"200 emoji", emoji, false, 200, std::nullopt},
        {"1,000,000", std::string(1'000'000, 'a'), true, 1'000'000, std::nullopt},
        {"1,000,001", std::string(1'000'001, 'a'), true, 1'000'001, "\u26A0 976 KB"},
        {"1,048,576", std::string(1'048'576, 'a'), true, 1'048'576, "\u26A0 1 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = presentStringValue(c.text);
        EXPECT_EQ(shown.isLong, c.isLong);
        EXPECT_EQ(shown.characterCount, c.count);
        EXPECT_EQ(shown.sizeWarning, c.warning);
        // The long cases consist of the letter a alone, so their preview is the first 200 of them.
        // For short texts the preview is not checked.
        if (c.isLong) {
            EXPECT_EQ(shown.preview, std::string(200, 'a'));
        }
    }
}

// The list model of a long value gives the rows children() gives, in its
// order (keys sorted canonically, the non-ASCII ones too); words and numbers
// are drawn in the row, strings and containers by a value view of their own.
TEST(NodeInspectorTexts, ChildListModelRowsAreTheChildren) {
    // The inputs cover an object with capitals and accented keys, one whose keys are given out of
    // order, an array with each kind of element, and a scalar, which has no children and so must
    // give no rows.
    for (const json &raw :
         {json{{"b", 1}, {"Z", 2}, {"é", 3}, {"e\u0301x", 4}, {"a", {{"n", 5}}}}, json{{"k1", 1}, {"k0", 2}},
          json::array({3, "x", nullptr, true, json::array()}), json("scalar")}) {
        SCOPED_TRACE(raw.dump());
        const InspectorValue parent(value(raw));
        InspectorValueChildren list;
        list.setValue(parent);
        const QVariantList children = parent.children();
        // The loop below reads children[row], so it must not start with differing counts.
        ASSERT_EQ(list.rowCount(), children.size());
        const auto roles = list.roleNames();
        for (int row = 0; row < list.rowCount(); ++row) {
            // Roles are looked up by name, the way a delegate binds to them, so the test does not
            // depend on their numbers.
            const auto field = [&](const char *name) { return list.data(list.index(row), roles.key(name)); };
            const QVariantMap expected = children[row].toMap();
            const auto child = expected.value("value").value<InspectorValue>();
            EXPECT_EQ(field("entryLabel"), expected.value("label"));
            EXPECT_EQ(field("entryKey"), expected.value("key"));
            EXPECT_EQ(field("entryValue").value<InspectorValue>().text(), child.text());
            EXPECT_EQ(field("entryValue").value<InspectorValue>().kind(), child.kind());
            // In the array case, rows 0, 2 and 3 (the number, null and true) are inline, while the
            // string and the empty array are not.
            const bool drawnInRow = child.kind() == "number" || child.kind() == "bool" || child.kind() == "null";
            EXPECT_EQ(field("entryInline").toBool(), drawnInRow);
        }
    }
}

TEST(NodeInspectorTexts, ValueChildrenAndExpansionByPlace) {
    const InspectorValue object(value({{"b", {1, 2}}, {"B", true}, {"a", nullptr}}));
    EXPECT_EQ(object.kind(), "object");
    EXPECT_EQ(object.count(), 3);
    const QVariantList children = object.children();
    ASSERT_EQ(children.size(), 3);
    QStringList labels;
    for (const QVariant &child : children)
        labels << child.toMap().value("label").toString();
    // Capitals come first, so "b" is the last of the three and its array is found at index 2
    // below.
    EXPECT_EQ(labels, QStringList({"B:", "a:", "b:"}));
    const auto array = children[2].toMap().value("value").value<InspectorValue>();
    EXPECT_EQ(array.children()[1].toMap().value("value").value<InspectorValue>().text(), "2");

    ValueExpansion expansion;
    // A place is built from the parent's place and a key. Elements of an array use their index as
    // the key, so the place below "b" is made with "0".
    const QString b = ValueExpansion::childPlace("props", "b");
    const QString inner = ValueExpansion::childPlace(b, "0");
    expansion.setExpanded(b, true);
    expansion.setExpanded(inner, true);
    // "bb" starts with the same text as "b". Closing "b" must compare whole path steps, or this
    // neighbour would be closed as well.
    expansion.setExpanded(ValueExpansion::childPlace("props", "bb"), true);
    expansion.setExpanded(b, false); // closing forgets the places below only
    EXPECT_FALSE(expansion.isExpanded(inner));
    EXPECT_TRUE(expansion.isExpanded(ValueExpansion::childPlace("props", "bb")));
}

TEST(OutputRenderingTexts, SchemaOrderSlugsEnumsAndDiagnostics) {
    // The schema goes through the decoder of the response, so the tests below use fields as they
    // would arrive, not ones put together by hand.
    auto schema = [](json fields) {
        auto decoded = NodeOutputResponse::decode({{"status", "produced"}, {"schema", {{"fields", fields}}}});
        EXPECT_TRUE(decoded);
        return decoded->schema;
    };
    auto field = [](const char *name, const char *type, bool optional = false) {
        return json{{"name", name}, {"type", type}, {"optional", optional}, {"nullable", false}};
    };
    // A star marks a row whose field the schema does not know, so order and kind can be compared
    // in one list.
    auto names = [](const std::vector<OutputFieldRow> &rows) {
        std::vector<std::string> out;
        for (const auto &row : rows)
            out.push_back(row.name + (row.kind == OutputFieldRow::Kind::outOfSchema ? "*" : ""));
        return out;
    };
    const OutputRow bac = *value({{"b", 1}, {"a", 2}, {"c", 3}}).asObject();
    const auto ca = schema({field("c", "number"), field("a", "number")});
    // The schema sets the order, c before a, not the alphabet or the row. The field b, which it
    // does not list, is kept and placed at the end, and is also reported as a diagnostic.
    EXPECT_EQ(names(outputFieldRows(bac, ca)), (std::vector<std::string>{"c", "a", "b*"}));
    EXPECT_EQ(outputDiagnostics(bac, &ca->fields),
              (std::vector<OutputDiagnostic>{{"Output row field out of schema", "b"}}));
    const OutputRow zeta = *value({{"alpha", 1}, {"Zeta", 2}}).asObject();
    // Without a schema the keys are sorted with capitals first, as in the props.
    EXPECT_EQ(names(outputFieldRows(zeta, std::nullopt)), (std::vector<std::string>{"Zeta", "alpha"}));
    EXPECT_EQ(outputContentKind({}, std::nullopt), OutputContentKind::empty);
    // A schema without fields counts as no schema when the row is empty as well.
    EXPECT_EQ(outputContentKind({}, schema(json::array())), OutputContentKind::empty);

    // Fields missing from the row still get a line each. Only the required one is announced as not
    // produced, since an optional field may be absent.
    const auto missing = outputFieldRows({}, schema({field("score", "number"), field("flag", "boolean", true)}));
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].accessibilityLabel(), "score, number, not produced");
    EXPECT_EQ(missing[1].accessibilityLabel(), "flag, bool");
    EXPECT_FALSE(missing[1].value);

    json status = field("status", "string");
    status["enum"] = {"open", "closed"};
    json count = field("count", "number");
    count["enum"] = {1};
    const auto enums = schema({status, count});
    struct EnumCase {
        json row;
        std::optional<bool> statusMatches, countMatches;
        std::vector<std::string> logged;
    };
    // Values are compared by type and exact text: 1.0 matches 1, but the string "1" does not, nor
    // does "Closed" match "closed". In the last case the status is missing: it does not match, yet
    // nothing is logged, because a diagnostic needs a value to report.
    for (const auto &c : std::vector<EnumCase>{
             {{{"status", "closed"}, {"count", 1.0}}, true, true, {}},
             {{{"status", "Closed"}, {"count", "1"}}, false, false, {"status", "count"}},
             {{{"count", 1}}, false, true, {}},
         }) {
        SCOPED_TRACE(c.row.dump());
        const OutputRow row = *value(c.row).asObject();
        const auto rows = outputFieldRows(row, enums);
        // Rows follow the schema, so index 0 is the status and index 1 the count, even when the
        // row lacks one of them.
        EXPECT_EQ(rows[0].enumMatches, c.statusMatches);
        EXPECT_EQ(rows[1].enumMatches, c.countMatches);
        std::vector<std::string> logged;
        for (const auto &d : outputDiagnostics(row, &enums->fields)) {
            EXPECT_EQ(d.message, "Output enum mismatch");
            logged.push_back(d.field);
        }
        EXPECT_EQ(logged, c.logged);
    }
    // Each replaced character becomes one hyphen, and neighbours are not merged: the space and
    // "($)" at the end give four. The accented letter is two bytes but one character, so it gives
    // a single hyphen.
    for (const auto &[name, slug] : std::vector<std::pair<std::string, std::string>>{
             {"total cost ($)", "total-cost----"}, {"user_id", "user_id"}, {"a.b c", "a-b-c"}, {"caf\u00e9", "caf-"}})
        EXPECT_EQ(outputFieldSlug(name), slug);
}

TEST(OutputTabControllerTests, FetchesOncePerContextAndDropsSupersededAnswers) {
    StoreFixture s;
    auto fetcher = std::make_shared<FakeOutputFetcher>();
    s.store.selectNode(2);
    OutputTabController controller(&s.store, fetcher, std::make_shared<RecordingPasteboard>());
    Logs logs;
    controller.setLogSink(logs.sink());
    const OutputRequestContext a{"r1", "review", 1};
    // The first answer sleeps 300 ms and the second comes at once, so the old one arrives after
    // the new one and would overwrite it if it were not dropped.
    fetcher->replies.push_back({FakeOutputFetcher::produced({{"old", 1}}), std::chrono::milliseconds(300)});
    fetcher->replies.push_back({FakeOutputFetcher::produced({{"new", 1}})});
    controller.updateContext(a, "running");
    controller.updateContext(a, "running");
    EXPECT_EQ(fetcher->requests, (std::vector<std::string>{"r1|review|1"}));
    EXPECT_TRUE(controller.isLoading());
    // Another iteration resets and asks again; the first answer is dropped.
    controller.updateContext(OutputRequestContext{"r1", "review", 2}, "running");
    // Loading ends with the second answer, so waiting for that alone would finish before the old
    // answer had arrived. The count of 2 makes sure that it did.
    WAIT_FOR(fetcher->answered == 2 && !controller.isLoading());
    ASSERT_TRUE(controller.response());
    EXPECT_TRUE(controller.response()->row->contains("new"));
    // One more turn of the event loop lets the controller deal with the late answer before its log
    // lines are counted.
    QTest::qWait(0);
    // One line for two answers: the dropped fetch is not logged as complete, and the line kept is
    // that of iteration 2.
    EXPECT_EQ(logs.named("OutputTab fetch complete").size(), 1u);
    EXPECT_EQ(logs.named("OutputTab fetch complete")[0].second.at("reason"), "mount");
    EXPECT_EQ(logs.named("OutputTab fetch complete")[0].second.at("iteration"), "2");

    // A failed reload keeps the old answer; none clears everything.
    fetcher->replies.push_back(
        {std::unexpected(NodeOutputFailure(DevToolsClientError::make(DevToolsClientError::Case::nodeHasNoOutput)))});
    controller.fetch("retry");
    WAIT_FOR(!controller.isLoading());
    EXPECT_TRUE(controller.response());
    // The old answer is still held, but the view state reports the newer failure.
    EXPECT_EQ(controller.viewState(), "noOutputTable");
    controller.updateContext(std::nullopt, std::nullopt);
    EXPECT_FALSE(controller.response());
    EXPECT_FALSE(controller.error());
    EXPECT_FALSE(controller.selectedIteration());
}

TEST(OutputTabControllerTests, PendingOutputRefetchesOnceWhenItsNodeEnds) {
    struct Case {
        // The first state is given with the context, and the rest are then observed one by one.
        std::vector<std::optional<std::string>> states;
        NodeOutputStatus status;
        std::size_t refetches;
    };
    // A pending answer is asked for again when the state changes to finished or failed, also from
    // no state at all. The second "finished" is no change, so it adds nothing. Cancelled or a lost
    // state does not trigger it, and an answer already produced is left alone.
    for (const auto &c : std::vector<Case>{
             {{"running", "finished", "finished"}, NodeOutputStatus::pending, 1},
             {{std::nullopt, "failed"}, NodeOutputStatus::pending, 1},
             {{"running", "cancelled"}, NodeOutputStatus::pending, 0},
             {{"running", std::nullopt}, NodeOutputStatus::pending, 0},
             {{"running", "finished"}, NodeOutputStatus::produced, 0},
         }) {
        StoreFixture s;
        s.store.selectNode(2);
        auto fetcher = std::make_shared<FakeOutputFetcher>();
        fetcher->replies.push_back({FakeOutputFetcher::produced({{"a", 1}}, c.status)});
        OutputTabController controller(&s.store, fetcher, nullptr);
        controller.updateContext(OutputRequestContext{"r1", "review", std::nullopt}, c.states[0]);
        // The controller learns that the output is pending only from this answer, so the states
        // must not change before it is there.
        WAIT_FOR(controller.response());
        for (std::size_t i = 1; i < c.states.size(); ++i)
            controller.observeRuntimeState(c.states[i]);
        // The first fetch plus the expected reloads. No wait is needed, because the fetcher notes
        // a request as soon as it is called.
        EXPECT_EQ(fetcher->requests.size(), 1 + c.refetches);
        // A reload shows the held answer with the loading mark.
        if (c.refetches) {
            EXPECT_EQ(controller.viewState(), "output");
        }
        // Lets a reload finish before the controller and its store go out of scope at the end of
        // the case.
        WAIT_FOR(!controller.isLoading());
    }
}

TEST(OutputTabControllerTests, RetryIterationsAndChoices) {
    StoreFixture s(2);
    auto fetcher = std::make_shared<FakeOutputFetcher>();
    // The kind of failure is told by the message text: "boom" below is the same notAvailable
    // error, yet it ends up as unknown.
    fetcher->replies.push_back({std::unexpected(NodeOutputFailure(
        CallError(QuenlarkError::notAvailable("iteration 5 of node review not found (error.IterationNotFound)"))))});
    OutputTabController controller(&s.store, fetcher, nullptr);
    s.store.selectNode(2);
    controller.appeared();
    WAIT_FOR(!controller.isLoading());
    EXPECT_EQ(controller.viewState(), "iterationNotFound");
    EXPECT_EQ(controller.iterationTitle(), "Selected iteration was not found.");
    // The node has reached iteration 2, which is always offered here. A requested iteration is
    // added to the list, while -1 adds none.
    EXPECT_EQ(controller.iterationChoices(-1), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(controller.iterationChoices(5), (std::vector<std::int64_t>{2, 5}));
    // Without an iteration the request says "nil". No reply is left in the queue, so the fetcher's
    // default row answers and the output is shown.
    controller.retryIteration(std::nullopt);
    WAIT_FOR(!controller.isLoading());
    EXPECT_EQ(fetcher->requests, (std::vector<std::string>{"r1|review|2", "r1|review|nil"}));
    EXPECT_EQ(controller.viewState(), "output");

    // An unrecognised failure is unknown with its text and no hint.
    fetcher->replies.push_back({std::unexpected(NodeOutputFailure(CallError(QuenlarkError::notAvailable("boom"))))});
    controller.retry();
    WAIT_FOR(!controller.isLoading());
    EXPECT_EQ(controller.viewState(), "failure");
    EXPECT_TRUE(controller.errorMessage().startsWith("Unknown error: "));
    EXPECT_TRUE(controller.recoveryHint().isEmpty());

    // The plain node has nothing to ask for; leaving the tab drops the fetch.
    s.store.selectNode(3);
    EXPECT_EQ(controller.viewState(), "unavailable");
    s.store.selectNode(2);
    // The delay keeps this fetch open while the tab is left. The wait of 400 ms below is twice as
    // long, so the answer would have come by then.
    fetcher->replies.push_back({FakeOutputFetcher::produced({{"late", 1}}), std::chrono::milliseconds(200)});
    controller.fetch("retry");
    controller.disappeared();
    QTest::qWait(400);
    // Holding no answer or an earlier one are both fine here. Only the late row must not appear.
    EXPECT_FALSE(controller.response() && controller.response()->row->contains("late"));
}

TEST(NodeInspectorViewModelTests, SelectionPicksTheTabAndLogs) {
    StoreFixture s;
    auto fetcher = std::make_shared<FakeOutputFetcher>();
    NodeInspectorServices services;
    services.output = fetcher;
    services.pasteboard = std::make_shared<RecordingPasteboard>();
    NodeInspectorViewModel model(&s.store, services);
    Logs logs;
    model.setLogSink(logs.sink());
    EXPECT_FALSE(model.hasSelection());
    EXPECT_EQ(model.tabController(), nullptr);

    s.push(1, "finished"); // a finished task without "output": logs
    // Diff is chosen beforehand, so that finding logs selected afterwards proves that the new
    // selection picked the tab.
    model.setSelectedTab("diff");
    s.store.selectNode(2);
    EXPECT_EQ(model.selectedTab(), "logs");
    EXPECT_NE(qobject_cast<LogsTabController *>(model.tabController()), nullptr);
    ASSERT_EQ(logs.named("Inspector selection changed").size(), 1u);
    const LogMetadata &line = logs.named("Inspector selection changed")[0].second;
    EXPECT_EQ(line.at("node_id"), "2");
    EXPECT_EQ(line.at("prop_count"), "1");
    EXPECT_TRUE(line.contains("build_ms"));
    // The shown id is the task's "review", while the log line above carries the numeric id 2.
    EXPECT_EQ(model.nodeIdText(), "review");
    EXPECT_EQ(model.iterationText(), "iteration 1");
    EXPECT_EQ(model.stateLabel(), "FINISHED");

    // The sequence keeps the tab and has no tab controller.
    model.setSelectedTab("output");
    EXPECT_NE(qobject_cast<OutputTabController *>(model.tabController()), nullptr);
    s.store.selectNode(3);
    EXPECT_EQ(model.selectedTab(), "output");
    // The tab stays on output, but a sequence has no output to fetch, so no controller is offered
    // for it.
    EXPECT_EQ(model.tabController(), nullptr);
    EXPECT_EQ(model.roleDescription(), "Runs children in order, one after another.");

    // Retry is unavailable for these runs: nothing is logged.
    model.handleRetryRequest("review");
    // The request must stop before its log line, not merely before the call to the engine.
    EXPECT_TRUE(logs.named("DevTools retryNode requested").empty());
    EXPECT_FALSE(model.runSupportsRetry());

    model.copyNodeId();
    // The cast is valid because this test put a RecordingPasteboard into the services itself.
    auto *pasteboard = static_cast<RecordingPasteboard *>(services.pasteboard.get());
    // Node 3 has no task id to copy, so the text is its number with the prefix.
    EXPECT_EQ(pasteboard->copied.back(), "node:3");
}
