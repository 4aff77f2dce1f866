// Prompt source parsing: front matter shapes, body references, component
// attributes, and merging with the engine's inputs.

#include "gateway/PromptInputDiscovery.h"

#include <gtest/gtest.h>

using namespace Quenlark;

using Inputs = std::vector<PromptInput>;

namespace {

// Called with a bare name, this gives the expected form of an undeclared input: type "string" and
// no default. Merge passes std::nullopt as the type to stand for an input of unknown type.
PromptInput input(const char *name, std::optional<std::string> type = "string",
                  std::optional<std::string> defaultValue = std::nullopt) {
    return {name, std::move(type), std::move(defaultValue)};
}

} // namespace

TEST(PromptInputs, FrontMatterAndBody) {
    struct Case {
        const char *name;
        const char *source;
        Inputs expected;
    };
    // Vectors compare element by element, so the order of the inputs counts too: in "front matter
    // wins" topic comes first from the front matter and other follows from the body. A name found
    // twice is expected once.
    const std::vector<Case> cases = {
        {"no front matter, later --- is body", "Hello {props.who}\n---\ninputs: [x]\n---\n", {input("who")}},
        {"unclosed front matter is body", "---\ninputs: [x]\n{props.y}", {input("y")}},
        {"byte-order mark", "\xEF\xBB\xBF---\ninputs: [a]\n---\n", {input("a")}},
        {"inline list",
         "---\ninputs: [topic, audience: general]\n---\n",
         {input("topic"), input("audience", "string", "general")}},
        {"block of named items",
         "---\ninputs:\n  - name: count\n    type: number\n    default: 3\n---\n",
         {input("count", "number", "3")}},
        {"block of keys",
         "---\ninputs:\n  topic: hello\n  tone:\n---\n",
         {input("topic", "string", "hello"), input("tone")}},
        {"top-level input keeps first default",
         "---\ntopic: hello\n  default: other\n---\n",
         {input("topic", "string", "hello")}},
        {"metadata keys give nothing", "---\ntitle: My prompt\nauthor: someone\nTitle: x\n---\n", {}},
        {"comments and quotes",
         "---\ntone: formal # house style\ntag: '#1'\n---\n",
         {input("tone", "string", "formal"), input("tag", "string", "#1")}},
        {"null defaults", "---\na: null\nb: Null\nc: ~\n---\n", {input("a"), input("b"), input("c")}},
        {"body references and components",
         "{props.topic} and {props.topic} again, plus <Card title={props.heading} /> and <Box size={size}>",
         {input("topic"), input("heading"), input("size")}},
        {"mismatched and lower-case tags", "<Box size={width}> <div x={x}>", {}},
        {"front matter wins",
         "---\ntopic: a\n---\n{props.topic} {props.other}",
         {input("topic", "string", "a"), input("other")}},
        {"CRLF line ends", "---\r\ninputs:\r\n  - name: n\r\n    type: number\r\n---\r\n", {input("n", "number")}},
        {"multi-line component tag", "<Panel\n  title={props.heading}\n/>", {input("heading")}},
        {"list item names and invalid names",
         "---\nparams:\n  - alpha\n  - 9bad\n  - name: beta\n---\n",
         {input("alpha"), input("beta")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Quenlark::discoverPromptInputs(c.source), c.expected);
    }
}

TEST(PromptInputs, LineHelpers) {
    EXPECT_EQ(Quenlark::stripYAMLComment("  a: \"x # y\" # z"), "  a: \"x # y\"");
    // The escaped quote does not end the string, so the first # is still quoted text and the cut
    // falls at the second one. The blank before the comment goes as well.
    EXPECT_EQ(Quenlark::stripYAMLComment(R"(a: "q\" # still" # gone)"), R"(a: "q\" # still")");
    EXPECT_EQ(Quenlark::frontMatterScalar(" 'quoted' "), "quoted");
    // One quote character cannot be both the opening and the closing one, so it stays as plain
    // text.
    EXPECT_EQ(Quenlark::frontMatterScalar("\""), "\"");
    // Nothing but a comment means no value, which is not the same as an empty string.
    EXPECT_EQ(Quenlark::frontMatterScalar("   # only a comment"), std::nullopt);
    // A line of three dots closes the front matter just as --- does, and neither part keeps the
    // line break next to it.
    const auto split = Quenlark::splitFrontMatter("---\na: 1\n...\nbody");
    EXPECT_EQ(split.frontMatter, "a: 1");
    EXPECT_EQ(split.body, "body");
}

TEST(PromptInputs, Merge) {
    // The untyped topic takes number and 5 from the second list. 9lives is dropped because a name
    // cannot begin with a digit. For extra, the blank type becomes no type and the default " x "
    // is trimmed to "x".
    const Inputs merged = Quenlark::mergePromptInputs({input("topic", std::nullopt), input("9lives")},
                                                      {input("topic", "number", "5"), input("extra", " ", " x ")});
    EXPECT_EQ(merged, (Inputs{input("topic", "number", "5"), input("extra", std::nullopt, "x")}));
}
