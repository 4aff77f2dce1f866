// The transcript's text operations as tables: entities, fenced segments,
// bounded whitespace splits, role names and privacy texts.

#include "foundation/ChatBlockText.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace chatblocktexttests {

using namespace Quenlark;

TEST(ChatBlockText, DecodesEntitiesOnceInOrder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no ampersand &lt", "no ampersand &lt"},
        {"&lt;img src=x&gt;", "<img src=x>"},
        {"&amp;lt;", "&lt;"}, // decoded once: the ampersand entity comes last
        {"&quot;a&#34;b&#x22;", "\"a\"b\""},
        {"&apos;&#39;&#x27;", "'''"},
        {"a&nbsp;b", "a b"}, // a plain space, never U+00A0
        {"&LT;&Amp;", "&LT;&Amp;"},
        {"&amp;&amp;", "&&"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(decodeHTMLEntities(input), expected) << input;
}

TEST(ChatBlockText, SegmentsProseAndFencedCode) {
    using S = ChatMarkdownSegment;
    struct Case {
        const char *name;
        std::string text;
        std::vector<S> segments;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"blank", " \n\t\n", {}},
        {"prose only", "\nhello\n\n  world\n", {S::prose("hello\n\n  world")}},
        {"the python example",
         "intro\n```python extra\n    indented()\n```\noutro",
         {S::prose("intro"), S::code("python", "    indented()"), S::prose("outro")}},
        {"indented and four-backtick fences", "  ```\ncode\n  ````", {S::code(std::nullopt, "code")}},
        {"unclosed fence takes the rest", "a\n```sh\nls\n\nmore", {S::prose("a"), S::code("sh", "ls\n\nmore")}},
        {"opening fence on the last line", "a\n```", {S::prose("a"), S::code(std::nullopt, "")}},
        {"empty code keeps its language", "```js\n```", {S::code("js", "")}},
        {"blank lines around code dropped, inside kept", "```\n\nx\n\ny\n\n```", {S::code(std::nullopt, "x\n\ny")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S::parse(c.text), c.segments) << c.name;
}

TEST(ChatBlockText, SplitsOnWhitespaceWithLimitAndOmission) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool omit;
        std::vector<std::string_view> pieces;
    };
    const std::vector<Case> cases = {
        {"a  b", SIZE_MAX, true, {"a", "b"}},
        {"a  b", SIZE_MAX, false, {"a", "", "b"}},
        {"a b c", 1, true, {"a", "b c"}},
        {"a b", 0, true, {"a b"}},
        {"", SIZE_MAX, true, {}},
        {"", SIZE_MAX, false, {""}},
        {"x\u3000y\tz\n", SIZE_MAX, true, {"x", "y", "z"}}, // ideographic space too
        {" a ", SIZE_MAX, false, {"", "a", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitOnWhitespace(c.text, c.limit, c.omit), c.pieces) << c.text;
}

TEST(ChatBlockText, RoleNamesAndPrivacyTexts) {
    struct Case {
        const char *role;
        const char *displayName;
        const char *privacy;
    };
    const std::vector<Case> cases = {
        {"Agent", "assistant", "[assistant response hidden in privacy mode]"},
        {"assistant", "assistant", "[assistant response hidden in privacy mode]"},
        {"prompt", "user", "[prompt hidden in privacy mode]"},
        {"tool_call", "tool call", "[tool call hidden in privacy mode]"},
        {"tool_result ", "tool_result ", "[tool result hidden in privacy mode]"},
        {"STDERR", "stderr", "[stderr hidden in privacy mode]"},
        {"status", "status", "[system event hidden in privacy mode]"},
        {"critic", "critic", "[content hidden in privacy mode]"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(chatRoleDisplayName(c.role), c.displayName) << c.role;
        EXPECT_EQ(chatPrivacyPlaceholder(c.role), c.privacy) << c.role;
    }
}

} // namespace chatblocktexttests
