/*
 * Checks how launch input fields are read from loosely shaped JSON and how they are derived from a
 * schema. The field tests decode single objects and look at key, name, type, default and required
 * flag. The schema tests call the helper functions directly, first for type inference and flags,
 * then for turning a schema into a list of fields. The last test merges declared fields with
 * derived ones by key, which is how the two sources come together.
 */
#include "models/LaunchFieldSchema.h"
#include "models/WorkflowLaunchField.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

using nlohmann::json;

namespace {

// A failed decode is recorded without stopping the test, and a default field is returned so that
// the caller can go on comparing.
WorkflowLaunchField decodeField(std::string_view text) {
    auto field = WorkflowLaunchField::decode(json::parse(text));
    EXPECT_TRUE(field.has_value()) << text << (field ? "" : " " + field.error().description());
    return field.value_or(WorkflowLaunchField{});
}

// Unwraps the parse result with no expectation around it, so it suits literals known to be valid
// JSON.
JSONValue value(std::string_view text) { return JSONValue::parse(text).value(); }

std::optional<std::string> schemaType(std::string_view text) { return schemaValueType(value(text)); }

} // namespace

TEST(WorkflowLaunchField, KeysAndNames) {
    const WorkflowLaunchField region = decodeField(R"({"id":"region","title":"Region"})");
    EXPECT_EQ(region.name, "Region");
    EXPECT_EQ(region.key, "region");
    EXPECT_FALSE(region.type || region.defaultValue || region.required);

    // A blank "key" is still present, so "id" is not consulted and the key comes from the label. A
    // null "key" counts as absent, so the trimmed "id" is used.
    EXPECT_EQ(decodeField(R"({"key":" ","id":"x","label":"Target"})").key, "Target");
    EXPECT_EQ(decodeField(R"({"key":null,"id":" x "})").key, "x");
    EXPECT_EQ(decodeField(R"({"key":"k","name":" ","label":" L "})").name, "L");

    // The display name skips a blank "name" and moves on to "label", but the fallback for the key
    // does not. With both "key" and "name" blank, the label "Target" cannot rescue the record.
    auto blankName = WorkflowLaunchField::decode(json::parse(R"({"key":" ","id":"x","name":" ","label":"Target"})"));
    ASSERT_FALSE(blankName.has_value());
    EXPECT_EQ(blankName.error().kind(), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(blankName.error().debugDescription(), "Expected launch input key");

    // A value of the wrong JSON type fails the decode instead of being skipped in favour of
    // another key.
    const char *failing[] = {R"({"key":1})", R"({"id":1})", R"({"key":"k","title":2})", R"(["k"])", R"({})"};
    for (const char *text : failing)
        EXPECT_FALSE(WorkflowLaunchField::decode(json::parse(text)).has_value()) << text;
    EXPECT_TRUE(WorkflowLaunchField::decode(json::parse(R"({"key":"k","id":1})")).has_value()); // "id" unread
}

// The required flag has several sources. "optional" is inverted, so "no" means required. A
// top-level "required" of "on" does not count as true, while the same text inside "schema" does.
TEST(WorkflowLaunchField, TypesDefaultsAndRequired) {
    // Defaults are held as text whatever their JSON type, so 5 is expected as "5" and true as
    // "true". An empty optional means that nothing usable was found.
    struct Case {
        const char *json;
        std::optional<std::string> type;
        std::optional<std::string> defaultValue;
        bool required;
    };
    // Type names are normalized, and a null entry in a type list is ignored, so ["string","null"]
    // gives "string" while ["string","number"] gives "json". An unknown name such as "date" does
    // not block inference: the default 5 then makes the type "number".
    const Case cases[] = {
        {R"({"key":"k","type":"Integer"})", "number", std::nullopt, false},
        {R"({"key":"k","type":"text"})", "string", std::nullopt, false},
        {R"({"key":"k","type":["string","null"]})", "string", std::nullopt, false},
        {R"({"key":"k","type":["string","number"]})", "json", std::nullopt, false},
        {R"({"key":"k","type":"date","default":5})", "number", "5", false},
        {R"({"key":"k","type":"null"})", std::nullopt, std::nullopt, false},
        {R"({"key":"k","type":7})", std::nullopt, std::nullopt, false},
        {R"({"key":"k","default":true})", "boolean", "true", false},
        {R"({"key":"k","default":{"b":1,"a":"x/y"}})", "object", R"({"a":"x\/y","b":1})", false},
        {R"({"key":"k","default":null})", std::nullopt, std::nullopt, false},
        {R"({"key":"k","default":"  v "})", "string", "  v ", false},
        {R"({"key":"k","optional":true})", std::nullopt, std::nullopt, false},
        {R"({"key":"k","optional":"no"})", std::nullopt, std::nullopt, true},
        {R"({"key":"k","required":"yes"})", std::nullopt, std::nullopt, true},
        {R"({"key":"k","required":"on"})", std::nullopt, std::nullopt, false},
        {R"({"key":"k","required":"on","schema":{"required":"on"}})", std::nullopt, std::nullopt, true},
        {R"({"key":"k","isRequired":1})", std::nullopt, std::nullopt, true},
        {R"({"key":"k","inputSchema":{"type":"boolean","default":false}})", "boolean", "false", false},
        {R"({"key":"k","jsonSchema":{"anyOf":[{"default":"x"}]}})", "string", "x", false},
    };
    // Object defaults are compared as compact text with sorted keys and escaped slashes, so
    // {"b":1,"a":"x/y"} must become {"a":"x\/y","b":1}. Text defaults keep their surrounding
    // spaces. A null default counts as none.
    for (const Case &c : cases) {
        const WorkflowLaunchField field = decodeField(c.json);
        EXPECT_EQ(field.type, c.type) << c.json;
        EXPECT_EQ(field.defaultValue, c.defaultValue) << c.json;
        EXPECT_EQ(field.required, c.required) << c.json;
    }
}

TEST(WorkflowLaunchField, Encoding) {
    // The initializer order is name, key, type, default, required. Unset optionals and a false
    // required flag are left out of the JSON.
    WorkflowLaunchField field{"Name", "key", std::nullopt, std::nullopt, false};
    EXPECT_EQ(field.encode(), json::parse(R"({"name":"Name","key":"key"})"));
    field.type = "string";
    field.defaultValue = "d";
    field.required = true;
    EXPECT_EQ(field.encode(),
              json::parse(R"({"name":"Name","key":"key","type":"string","default":"d","required":true})"));
    // Comparing the decode result with a plain field holds only if decoding succeeded and gave an
    // equal value.
    EXPECT_EQ(WorkflowLaunchField::decode(field.encode()), field);
}

TEST(LaunchFieldSchema, SchemaTypes) {
    // Alternatives are normalized before they are compared, so integer and number agree on
    // "number", while string and boolean end as "json". Null alternatives drop out. A present
    // "const" wins even when null, so the default 1 beside it is not used. "properties" must be an
    // object to count: an empty array there is passed over and "items" gives "array".
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {R"({"anyOf":[{"type":"string"},{"type":"null"}]})", "string"},
        {R"({"enum":["low","high"]})", "string"},
        {R"({"enum":[1,"x"]})", "json"},
        {R"({"enum":[null]})", std::nullopt},
        {R"({"const":null,"default":1})", std::nullopt},
        {R"({"const":[1]})", "array"},
        {R"({"properties":{}})", "object"},
        {R"({"properties":[],"items":{}})", "array"},
        {R"({"additionalProperties":false})", "object"},
        {R"({"prefixItems":[]})", "array"},
        {R"({"type":"weird","oneOf":[{"type":"integer"},{"type":"number"}]})", "number"},
        {R"({"anyOf":[{"type":"string"},{"type":"boolean"}]})", "json"},
        {R"({"allOf":[],"schema":{"type":"bool"}})", "boolean"},
        {R"({"default":"x"})", "string"},
        {R"({"title":"no type"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"(["integer",{"type":"number"}])", "number"},
        {R"("Str")", "string"},
        {R"(true)", "boolean"},
        {R"(null)", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(schemaType(text), expected) << text;

    EXPECT_EQ(normalizedLaunchFieldType(std::string_view("  Integer ")), "number");
    EXPECT_EQ(normalizedLaunchFieldType(std::string_view("date")), std::nullopt);
    EXPECT_EQ(normalizedLaunchFieldType(std::string_view("  ")), std::nullopt);
    // "null" is a valid normalized name here, yet a schema whose only type is null yields no type.
    EXPECT_EQ(normalizedLaunchFieldType(std::string_view("nil")), "null");
    // The functions below take pointers, so the values are kept in named locals. Flags have three
    // outcomes: true, false, and nothing for text that is not recognized, such as "maybe".
    const JSONValue on = value(R"("On")");
    const JSONValue zero = value("0.0");
    const JSONValue maybe = value(R"("maybe")");
    EXPECT_EQ(launchFieldFlag(&on), true);
    EXPECT_EQ(launchFieldFlag(&zero), false);
    EXPECT_EQ(launchFieldFlag(&maybe), std::nullopt);
    // Names are trimmed, while the number and the empty text are skipped without failing the whole
    // list.
    const JSONValue required = value(R"([" b ", 3, "", "a"])");
    EXPECT_EQ(requiredKeySet(&required), (std::set<std::string>{"a", "b"}));
}

TEST(LaunchFieldSchema, FieldsFromSchema) {
    const JSONValue schema =
        value(R"({"properties":{"b":{"type":"string","title":" Bee "},"a":{"default":3,"optional":true}},
                                       "required":["b"]})");
    auto fields = launchFieldsFromSchema(&schema);
    ASSERT_TRUE(fields.has_value());
    ASSERT_EQ(fields->size(), 2u);
    // "a" comes first although the schema lists "b" first. It has no title, so its name is its
    // key, and its type is inferred from the default 3. "b" is required through the parent's list.
    EXPECT_EQ((*fields)[0], (WorkflowLaunchField{"a", "a", "number", "3", false}));
    EXPECT_EQ((*fields)[1], (WorkflowLaunchField{"Bee", "b", "string", std::nullopt, true}));

    // The search goes down through wrapper objects, here "input" then "schema", and accepts
    // "shape" in place of "properties".
    const JSONValue nested = value(R"({"input":{"schema":{"shape":{"x":{}}}}})");
    auto found = launchFieldsFromSchema(&nested);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->front().key, "x");
    EXPECT_EQ(found->front().type, std::nullopt);

    // The depth limit is pinned from both sides: four "input" wrappers are too many, three are
    // still searched.
    const JSONValue tooDeep = value(R"({"input":{"input":{"input":{"input":{"properties":{"x":{}}}}}}})");
    EXPECT_EQ(launchFieldsFromSchema(&tooDeep), std::nullopt);
    const JSONValue deepest = value(R"({"input":{"input":{"input":{"properties":{"x":{}}}}}})");
    EXPECT_TRUE(launchFieldsFromSchema(&deepest).has_value());
    // An empty "properties" ends the search, so the usable one under "input" is not reached. The
    // result is nothing, not an empty list.
    const JSONValue emptyProperties = value(R"({"properties":{},"input":{"properties":{"x":{}}}})");
    EXPECT_EQ(launchFieldsFromSchema(&emptyProperties), std::nullopt);
    EXPECT_EQ(launchFieldsFromSchema(nullptr), std::nullopt);
}

TEST(LaunchFieldSchema, MergeLaunchFields) {
    using Fields = std::vector<WorkflowLaunchField>;
    // Declared fields set the order and derived-only ones follow. For the shared key "topic" the
    // result carries the derived name, type, default and required flag. The second declared
    // "topic" is dropped, so its "json" type does not appear.
    const Fields declared = {{"topic", "topic", std::nullopt, std::nullopt, false},
                             {"Extra", "extra", "number", std::nullopt, false},
                             {"dup", "topic", "json", std::nullopt, false}};
    const Fields derived = {{"Other", "other", "string", std::nullopt, false}, {"Topic", "topic", "string", "t", true}};
    auto merged = mergeLaunchFields(declared, derived);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(*merged, (Fields{{"Topic", "topic", "string", "t", true},
                               {"Extra", "extra", "number", std::nullopt, false},
                               {"Other", "other", "string", std::nullopt, false}}));

    EXPECT_EQ(mergeLaunchFields(std::nullopt, derived), derived);
    EXPECT_EQ(mergeLaunchFields(Fields{}, derived), derived);
    // With nothing to merge the declared list comes back unchanged, including its duplicate
    // "topic" key. An empty list on either side is treated like an absent one, and two such sides
    // give nothing.
    EXPECT_EQ(mergeLaunchFields(declared, Fields{}), declared);
    EXPECT_EQ(mergeLaunchFields(Fields{}, std::nullopt), std::nullopt);
}
