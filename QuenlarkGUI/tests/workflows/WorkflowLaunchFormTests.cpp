// The launch form's rules as tables: the kind of each declared type, the
// validation messages, the inputs a run sends (with the defaults and the
// empty-text rules), booleans and placeholders.

#include "workflows/WorkflowLaunchForm.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

// The label is "F " plus the key, so the expected messages can be written out by hand: key "n"
// gives "F n is required." Braced initialisers are evaluated left to right, so the label is built
// before the key is moved away. The default comes last here but before "required" in the struct.
WorkflowLaunchField field(std::string key, std::optional<std::string> type, bool required = false,
                          std::optional<std::string> defaultValue = std::nullopt) {
    return {"F " + key, std::move(key), std::move(type), std::move(defaultValue), required};
}

// Folds success and failure into one string, so that a single table column can expect either the
// JSON or "error: " with the message.
std::string sent(const std::vector<WorkflowLaunchField> &fields, const LaunchInputs &inputs) {
    auto built = buildLaunchInputs(fields, inputs);
    if (!built)
        return "error: " + built.error().message();
    // Starting from an explicit object makes an empty result print as "{}"; a default-constructed
    // value would print "null". Keys are kept sorted, so the text does not depend on the order of
    // the inputs.
    nlohmann::json out = nlohmann::json::object();
    for (const auto &[key, value] : *built)
        out[key] = value.encode();
    return out.dump();
}

} // namespace

TEST(LaunchForm, KindsAndBadges) {
    // Type names are matched without regard to case or surrounding whitespace: " Integer \n" is a
    // number. A missing type and one without a kind of its own, such as "date", both fall back to
    // string.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {std::nullopt, "string"}, {"text", "string"},     {"date", "string"},   {" Integer \n", "number"},
        {"number", "number"},     {"INT", "number"},      {"float", "number"},  {"double", "number"},
        {"Bool", "boolean"},      {"boolean", "boolean"}, {"object", "object"}, {"List", "array"},
        {"array", "array"},       {"JSON", "json"},
    };
    for (const auto &[type, badge] : cases)
        EXPECT_EQ(launchFieldKindBadge(launchFieldKind(type)), badge) << type.value_or("<none>");
}

TEST(LaunchForm, ValidationMessages) {
    struct Case {
        const char *name;
        WorkflowLaunchField field;
        LaunchInputs inputs;
        std::string message; // "" = valid
    };
    // An absent key means untouched, an empty string means cleared, and the two differ: with the
    // default "5", a required number passes untouched but fails once cleared. Blanks alone do not
    // satisfy a required text, yet the message quotes the input exactly as typed, as " inf" shows
    // with its leading space.
    const std::vector<Case> cases{
        {"required text of blanks", field("t", "string", true), {{"t", "  "}}, "F t is required."},
        {"optional text of blanks", field("t", "string"), {{"t", "  "}}, ""},
        {"required untouched boolean", field("b", "boolean", true), {}, ""},
        {"boolean holding maybe", field("b", "boolean"), {{"b", "maybe"}}, ""},
        {"number with blanks", field("n", "number"), {{"n", " 12 "}}, ""},
        {"exponent", field("n", "integer"), {{"n", "1e3"}}, ""},
        {"inf is refused as typed",
         field("n", "number"),
         {{"n", " inf"}},
         "F n must be a number. \" inf\" is not valid."},
        {"nan", field("n", "number"), {{"n", "nan"}}, "F n must be a number. \"nan\" is not valid."},
        {"words", field("n", "number"), {{"n", "12abc"}}, "F n must be a number. \"12abc\" is not valid."},
        {"array in an object field", field("o", "object"), {{"o", "[]"}}, "F o must be a JSON object."},
        {"array in a json field", field("j", "json"), {{"j", "[]"}}, ""},
        {"object in an array field", field("a", "array"), {{"a", "{}"}}, "F a must be a JSON array."},
        {"not JSON", field("j", "json"), {{"j", "{oops"}}, "F j must be valid JSON."},
        {"cleared default wins over it", field("n", "number", true, "5"), {{"n", ""}}, "F n is required."},
        {"untouched default counts", field("n", "number", true, "5"), {}, ""},
        {"bad default", field("o", "object", false, "x"), {}, "F o must be a JSON object."},
    };
    for (const auto &c : cases) {
        // A valid input yields no error, which is mapped to the empty string so that it compares
        // with the table's last column.
        const auto error = validateLaunchInput(c.field, c.inputs);
        EXPECT_EQ(error ? error->message() : std::string(), c.message) << c.name;
    }
    // Two fields sharing a key: one entry, the later field's.
    const std::vector<WorkflowLaunchField> shared{field("k", "number"), field("k", "object")};
    // "[1]" is neither a number nor an object, so both fields fail and the surviving message tells
    // which one was kept.
    EXPECT_EQ(validateLaunchInputs(shared, {{"k", "[1]"}}), (LaunchErrors{{"k", "F k must be a JSON object."}}));
}

TEST(LaunchForm, InputsSent) {
    struct Case {
        const char *name;
        std::vector<WorkflowLaunchField> fields;
        LaunchInputs inputs;
        std::string json;
    };
    // What an empty input sends depends on the kind. Text goes out as typed, even when empty,
    // while an optional number is left out, even if it has a default that was cleared. An
    // untouched boolean sends false only when required. The comparison is on the JSON text, so
    // "1e3" must come out as 1000, not 1000.0. In the shared-key row the missing quotes around 7
    // show that the number field replaced the string.
    const std::vector<Case> cases{
        {"no fields", {}, {}, "{}"},
        {"required boolean untouched sends false", {field("b", "boolean", true)}, {}, R"({"b":false})"},
        {"optional boolean untouched sends nothing", {field("b", "boolean")}, {}, "{}"},
        {"boolean toggled", {field("b", "bool")}, {{"b", " YES "}}, R"({"b":true})"},
        {"boolean from its default", {field("b", "boolean", false, "on")}, {}, R"({"b":true})"},
        {"optional blanks sent unchanged", {field("t", "string")}, {{"t", "  "}}, R"({"t":"  "})"},
        {"optional cleared text sends empty", {field("t", std::nullopt)}, {{"t", ""}}, R"({"t":""})"},
        {"text untrimmed", {field("t", "string")}, {{"t", " a b "}}, R"({"t":" a b "})"},
        {"number trimmed and parsed", {field("n", "number")}, {{"n", " 12 "}}, R"({"n":12})"},
        {"exponent", {field("n", "integer")}, {{"n", "1e3"}}, R"({"n":1000})"},
        {"optional number empty omitted", {field("n", "number")}, {{"n", ""}}, "{}"},
        {"optional cleared default omitted", {field("n", "number", false, "5")}, {{"n", ""}}, "{}"},
        {"default used when untouched", {field("n", "number", false, "5")}, {}, R"({"n":5})"},
        {"json value itself", {field("j", "json")}, {{"j", R"( {"a":[1,true]} )"}}, R"({"j":{"a":[1,true]}})"},
        {"array", {field("a", "array")}, {{"a", "[]"}}, R"({"a":[]})"},
        {"first failure ends the build",
         {field("n", "number"), field("t", "string", true)},
         {{"n", "x"}},
         "error: F n must be a number. \"x\" is not valid."},
        {"required text missing", {field("t", "string", true)}, {}, "error: F t is required."},
        {"required object blank", {field("o", "object", true)}, {{"o", " "}}, "error: F o is required."},
        {"later field with the same key wins",
         {field("k", "string"), field("k", "number")},
         {{"k", "7"}},
         R"({"k":7})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sent(c.fields, c.inputs), c.json) << c.name;
}

TEST(LaunchForm, DefaultsAndPlaceholders) {
    const std::vector<WorkflowLaunchField> fields{field("a", "string", false, "x"), field("b", "number", false, "5"),
                                                  field("c", "string")};
    LaunchInputs inputs{{"a", "typed"}, {"b", ""}, {"c", "kept"}};
    // Without the overwrite flag only missing or empty entries are filled: "b" is empty and
    // becomes "5", while "typed" stays although "a" has a default.
    applyLaunchDefaults(fields, inputs, false);
    EXPECT_EQ(inputs, (LaunchInputs{{"a", "typed"}, {"b", "5"}, {"c", "kept"}}));
    // With the flag a default replaces typed text too, so "a" becomes "x". "c" has no default and
    // keeps its value either way.
    applyLaunchDefaults(fields, inputs, true);
    EXPECT_EQ(inputs, (LaunchInputs{{"a", "x"}, {"b", "5"}, {"c", "kept"}}));
    // Differs from the required check, where blanks alone count as nothing entered.
    LaunchInputs blanks{{"b", " "}};
    applyLaunchDefaults(fields, blanks, false);
    EXPECT_EQ(blanks.at("b"), " "); // blanks count as a value

    // Text and number fields can show their default or a prompt with the label, but the JSON field
    // keeps its fixed hint even though it has the default "1".
    EXPECT_EQ(launchFieldPlaceholder(field("o", "object", false, "{}")), "{}");
    EXPECT_EQ(launchFieldPlaceholder(field("a", "list")), "[]");
    EXPECT_EQ(launchFieldPlaceholder(field("j", "json", false, "1")), "JSON value");
    EXPECT_EQ(launchFieldPlaceholder(field("n", "number", false, "5")), "5");
    EXPECT_EQ(launchFieldPlaceholder(field("t", std::nullopt)), "Enter F t...");
    // The entry decides first, then the default, then false: "off" beats the default "1", which by
    // itself gives true.
    EXPECT_FALSE(launchBooleanValue(field("b", "boolean"), {}));
    EXPECT_TRUE(launchBooleanValue(field("b", "boolean", false, "1"), {}));
    EXPECT_FALSE(launchBooleanValue(field("b", "boolean", false, "1"), {{"b", "off"}}));
}
