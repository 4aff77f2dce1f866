// The markdown editor's styling: which character gets which font and colour
// for each construct, the later pass winning; the shared regular-expression
// constructor; and the debounced application to a text document.
#include "foundation/RegularExpression.h"
#include "surfaces/MarkdownTextHighlighter.h"
#include "theme/ThemePalette.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace markdowntexthighlightertests {

using namespace Quenlark;

namespace {

QRgb rgba(const QColor &color) { return color.rgba(); }
const ThemePalette &theme() { return ThemePalette::shared(); }

// Expected style of the characters [start, start + length) of the text.
struct Span {
    const char *what;
    qsizetype start;
    qsizetype length;
    MarkdownCharacterStyle style;
};

MarkdownCharacterStyle style(QRgb color, int size = 12, bool bold = false, bool italic = false, bool strike = false) {
    return {size, bold, italic, strike, color};
}

} // namespace

TEST(MarkdownStyling, ConstructsByCharacter) {
    const QRgb text = rgba(theme().textPrimary), punct = rgba(theme().syntaxPunctuation),
               comment = rgba(theme().syntaxComment), heading = rgba(theme().syntaxHeading),
               accent = rgba(theme().accent), keyword = rgba(theme().syntaxKeyword), code = qRgba(255, 255, 255, 204);
    struct Case {
        const char *name;
        QString text;
        std::vector<Span> spans;
    };
    const Case cases[] = {
        {"bold between asterisks",
         "a **word** b",
         {{"text", 0, 2, style(text)},
          {"markers", 2, 2, style(punct)},
          {"word", 4, 4, style(text, 12, true)},
          {"closing", 8, 2, style(punct)},
          {"after", 10, 2, style(text)}}},
        {"bold between underscores", "__word__", {{"word", 2, 4, style(text, 12, true)}, {"m", 6, 2, style(punct)}}},
        {"italic", "an *it* x", {{"marker", 3, 1, style(punct)}, {"it", 4, 2, style(text, 12, false, true)}}},
        {"underscores inside a name are not italic", "snake_case_name", {{"all", 0, 15, style(text)}}},
        {"inline code",
         "x `y` z",
         {{"tick", 2, 1, style(punct)}, {"y", 3, 1, style(keyword)}, {"t", 4, 1, style(punct)}}},
        {"link",
         "[go](http://x)",
         {{"[", 0, 1, style(punct)},
          {"go", 1, 2, style(accent)},
          {"](", 3, 2, style(punct)},
          {"target", 5, 8, style(comment)},
          {")", 13, 1, style(punct)}}},
        {"heading levels",
         "# One\n### Three",
         {{"h1", 0, 5, style(heading, 20, true)}, {"h3", 6, 9, style(heading, 15, true)}}},
        {"heading inside a fence wins over the code",
         "```\n# Title\n```\n",
         {{"fence", 0, 4, style(comment)},
          {"heading", 4, 7, style(heading, 20, true)},
          {"closing fence", 12, 3, style(comment)}}},
        {"fenced code", "```js\nlet a\n```", {{"open", 0, 6, style(comment)}, {"code", 6, 6, style(code)}}},
        {"three asterisks are a rule", "***", {{"rule", 0, 3, style(comment)}}},
        {"quote", "> said", {{">", 0, 1, style(accent)}, {"text", 2, 4, style(comment)}}},
        {"list markers",
         "- a\n12. b",
         {{"-", 0, 1, style(accent)}, {"a", 2, 1, style(text)}, {"12.", 4, 3, style(accent)}}},
        {"strikethrough",
         "~~gone~~ x",
         {{"all", 0, 8, style(comment, 12, false, false, true)}, {"x", 9, 1, style(text)}}},
        {"UTF-16 offsets after an astral character",
         "😀 **b**",
         {{"emoji", 0, 3, style(text)}, {"markers", 3, 2, style(punct)}, {"b", 5, 1, style(text, 12, true)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MarkdownStyling styling = markdownStyling(c.text);
        ASSERT_EQ(styling.ids.size(), std::size_t(c.text.size()));
        for (const Span &span : c.spans)
            for (qsizetype i = span.start; i < span.start + span.length; ++i)
                EXPECT_EQ(styling.at(i), span.style) << span.what << " at " << i;
    }
}

TEST(MarkdownStyling, RegularExpressions) {
    EXPECT_TRUE(makeRegularExpression("(?<!\\w)_(?!_)(.+?)(?<!_)_(?!\\w)"));
    const auto bad = makeRegularExpression("(unclosed");
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().message.isEmpty());
    EXPECT_TRUE(regexMatches("(unclosed", {}, "unclosed").empty());
    // \w follows Unicode: a letter with a diacritic is a word character.
    const auto matches = regexMatches("\\w+", {}, "é1 ü");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].captured(), "é1");
    // Anchors match lines only with the option.
    EXPECT_EQ(regexMatches("^b", QRegularExpression::MultilineOption, "a\nb").size(), 1u);
    EXPECT_EQ(regexMatches("^b", {}, "a\nb").size(), 0u);
}

TEST(MarkdownTextHighlighter, StylesTheDocumentOnceTypingPauses) {
    QTextDocument document;
    document.documentLayout(); // laid out, as an editor's document is
    document.setPlainText("# Title\nplain **bold**");
    MarkdownTextHighlighter highlighter;
    highlighter.setTextDocument(&document);
    EXPECT_EQ(highlighter.passes(), 1);

    auto formatAt = [&](int position) {
        const QTextBlock block = document.findBlock(position);
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            if (position - block.position() >= range.start && position - block.position() < range.start + range.length)
                return range.format;
        return QTextCharFormat();
    };
    EXPECT_EQ(formatAt(2).font().pixelSize(), 20);
    EXPECT_TRUE(formatAt(2).font().bold());
    EXPECT_EQ(formatAt(2).foreground().color().rgba(), theme().syntaxHeading.rgba());
    EXPECT_TRUE(formatAt(16).font().bold());
    EXPECT_EQ(formatAt(14).foreground().color().rgba(), theme().syntaxPunctuation.rgba());

    // A burst of edits costs one pass, after the pause.
    QSignalSpy highlighted(&highlighter, &MarkdownTextHighlighter::highlighted);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    for (const char *piece : {"\n~~", "x", "~~"})
        cursor.insertText(piece);
    EXPECT_EQ(highlighter.passes(), 1);
    // Until then the edited block is plain.
    EXPECT_FALSE(formatAt(int(document.characterCount()) - 3).font().strikeOut());
    ASSERT_TRUE(highlighted.wait(2000));
    EXPECT_EQ(highlighter.passes(), 2);
    EXPECT_TRUE(formatAt(int(document.characterCount()) - 3).font().strikeOut());
    // Styling is not an edit: the text and its undo history stay.
    EXPECT_EQ(document.toPlainText(), "# Title\nplain **bold**\n~~x~~");
    EXPECT_FALSE(document.isRedoAvailable());
    document.undo();
    EXPECT_NE(document.toPlainText(), "# Title\nplain **bold**\n~~x~~");
}

TEST(MarkdownTextHighlighter, EmptyTextSetsNothingAndClampsSelections) {
    QTextDocument document;
    MarkdownTextHighlighter highlighter;
    highlighter.setTextDocument(&document);
    EXPECT_TRUE(document.firstBlock().layout()->formats().isEmpty());
    EXPECT_EQ(MarkdownTextHighlighter::clampSelection(5, 9, 6), (QVariantList{5, 6}));
    EXPECT_EQ(MarkdownTextHighlighter::clampSelection(8, 9, 3), (QVariantList{3, 3}));
}

} // namespace markdowntexthighlightertests
