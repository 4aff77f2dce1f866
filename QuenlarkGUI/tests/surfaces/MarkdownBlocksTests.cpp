// The native renderer's block parser over a table of sources.
#include "surfaces/MarkdownBlocks.h"

#include <gtest/gtest.h>

namespace markdownblockstests {

using namespace Quenlark;
using Kind = MarkdownBlock::Kind;

namespace {
MarkdownBlock heading(int level, QString text) { return MarkdownBlock::of(Kind::heading, std::move(text), level); }
MarkdownBlock paragraph(QString text) { return MarkdownBlock::of(Kind::paragraph, std::move(text)); }
MarkdownBlock code(QString text, std::optional<QString> language = std::nullopt) {
    MarkdownBlock block = MarkdownBlock::of(Kind::codeBlock, std::move(text));
    block.language = std::move(language);
    return block;
}
MarkdownBlock list(Kind kind, QStringList items) {
    MarkdownBlock block = MarkdownBlock::of(kind);
    block.items = std::move(items);
    return block;
}
MarkdownBlock quote(QString text) { return MarkdownBlock::of(Kind::blockquote, std::move(text)); }
MarkdownBlock rule() { return MarkdownBlock::of(Kind::horizontalRule); }
} // namespace

TEST(MarkdownBlocks, ParsesSources) {
    struct Case {
        const char *name;
        QString source;
        std::vector<MarkdownBlock> blocks;
    };
    const Case cases[] = {
        {"empty text", "", {}},
        {"heading and paragraph lines joined",
         "# Title\nfirst line\n  second line\n\nnext",
         {heading(1, "Title"), paragraph("first line second line"), paragraph("next")}},
        {"hash without a blank, and seven hashes",
         "#tag\n####### seven",
         {paragraph("#tag"), paragraph("####### seven")}},
        {"two blanks keep a leading blank", "#  Title", {heading(1, " Title")}},
        {"rule and a spaced-out list item", "---\n- - -", {rule(), list(Kind::unorderedList, {"- -"})}},
        {"numbers are not kept", "3. a\n7. b", {list(Kind::orderedList, {"a", "b"})}},
        {"unclosed fence takes the rest",
         "```swift\nlet a\n\n# not a heading",
         {code("let a\n\n# not a heading", "swift")}},
        {"leading empty lines of code vanish", "```\n\n\nx\n\ny\n```\nafter", {code("x\n\ny"), paragraph("after")}},
        {"quote with an empty line", "> a\n>\n> b", {quote("a  b")}},
        {"paragraph ends at a list", "text\n- item", {paragraph("text"), list(Kind::unorderedList, {"item"})}},
        {"tabs are trimmed", "\t* a\n+ b\t", {list(Kind::unorderedList, {"a", "b"})}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto blocks = parseMarkdownBlocks(c.source);
        ASSERT_EQ(blocks.size(), c.blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(int(blocks[i].kind), int(c.blocks[i].kind)) << i;
            EXPECT_EQ(blocks[i].text, c.blocks[i].text) << i;
            EXPECT_EQ(blocks[i].level, c.blocks[i].level) << i;
            EXPECT_EQ(blocks[i].items, c.blocks[i].items) << i;
            EXPECT_EQ(blocks[i].language, c.blocks[i].language) << i;
        }
    }
}

} // namespace markdownblockstests
