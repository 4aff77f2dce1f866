#pragma once
// The block parser of the native markdown renderer: a small line-based
// reader of headings, paragraphs, fenced code, bulleted and numbered lists,
// block quotes and horizontal rules, in source order. Inline emphasis, code
// and links stay in the block texts. Pure; any thread.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Quenlark {

struct MarkdownBlock {
    enum class Kind { heading, paragraph, codeBlock, unorderedList, orderedList, blockquote, horizontalRule };
    Kind kind = Kind::paragraph;
    int level = 0;                   // heading
    QString text;                    // heading, paragraph, blockquote; code of a codeBlock
    std::optional<QString> language; // codeBlock
    QStringList items;               // lists
    friend bool operator==(const MarkdownBlock &, const MarkdownBlock &) = default;

    static MarkdownBlock of(Kind kind, QString text = {}, int level = 0) {
        MarkdownBlock block;
        block.kind = kind;
        block.text = std::move(text);
        block.level = level;
        return block;
    }
};

struct MarkdownHeading {
    int level;
    QString text;
};

std::vector<MarkdownBlock> parseMarkdownBlocks(const QString &text);
// A trimmed line: 1 to 6 "#" then one space; the text after that prefix.
std::optional<MarkdownHeading> parseHeading(const QString &trimmedLine);

} // namespace Quenlark
