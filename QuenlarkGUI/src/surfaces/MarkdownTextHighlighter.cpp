/*
 * Styles a markdown document in two stages. markdownStyling() runs regular expressions over the
 * whole text and yields a table of distinct styles with one index per UTF-16 unit;
 * MarkdownStyleApplier turns the table into text formats and sets them on runs of equal index,
 * block by block. MarkdownTextHighlighter ties both to a document: an edit marks the applied
 * styling stale and restarts a timer, whose timeout computes everything anew. The indices are
 * document positions, so a styling fits only the text it was computed from.
 */
#include "surfaces/MarkdownTextHighlighter.h"

#include "foundation/RegularExpression.h"
#include "theme/ThemePalette.h"

#include <QFontDatabase>
#include <QHash>
#include <QSyntaxHighlighter>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace Quenlark {

namespace {

constexpr int baseSize = 12;
constexpr std::array<int, 6> headingSizes{20, 17, 15, 14, 13, 12};
// Code text is white at 80 %.
constexpr QRgb codeTextColor = qRgba(255, 255, 255, 204);

// What one pass sets on a range; unset fields keep what is there.
struct StylePatch {
    // Size, bold and italic are replaced together, never merged. In "# a *b*" the heading pass
    // makes the b 20 and bold, then the italic pass makes it 12, italic and not bold.
    struct Font {
        int pointSize;
        bool bold;
        bool italic;
    };
    std::optional<Font> font;
    std::optional<QRgb> color;
    bool strikethrough = false;
};

// Collects the styling while the passes run, storing each distinct style once and letting units
// refer to it by index. It holds a reference to the text, which must outlive it.
class StyleBuilder {
public:
    StyleBuilder(const QString &text) : m_text(text) {
        const MarkdownCharacterStyle base{baseSize, false, false, false, ThemePalette::shared().textPrimary.rgba()};
        m_result.styles.push_back(base);
        // The base style gets index 0, so filling ids with 0 gives every unit the plain look
        // before the first pass.
        m_index.insert(key(base), 0);
        m_result.ids.assign(std::size_t(text.size()), 0);
    }

    // Merges the patch into each unit's present style, one unit at a time, because earlier passes
    // may have left different styles within the range. The range is clipped to the text, and
    // strikethrough can be switched on but not off.
    void apply(qsizetype start, qsizetype length, const StylePatch &patch) {
        const qsizetype end = std::min(start + length, m_text.size());
        for (qsizetype i = std::max<qsizetype>(start, 0); i < end; ++i) {
            // This has to be a copy: intern() may grow the vector, which would leave a reference
            // dangling.
            MarkdownCharacterStyle style = m_result.styles[m_result.ids[std::size_t(i)]];
            if (patch.font) {
                style.pointSize = patch.font->pointSize;
                style.bold = patch.font->bold;
                style.italic = patch.font->italic;
            }
            if (patch.color)
                style.color = *patch.color;
            if (patch.strikethrough)
                style.strikethrough = true;
            m_result.ids[std::size_t(i)] = intern(style);
        }
    }

    // The whole line (with its terminator) that holds `position`.
    void applyLine(qsizetype position, const StylePatch &patch) {
        // The search starts one unit back, so a position on a newline belongs to the line which
        // that newline ends. In "a\nbc\nd", position 2 gives start 2 and end 5, which is "bc" with
        // its terminator. Position 0 is handled apart because a search from -1 would begin at the
        // end of the text.
        const qsizetype start = position > 0 ? m_text.lastIndexOf(u'\n', position - 1) + 1 : 0;
        qsizetype end = m_text.indexOf(u'\n', position);
        end = end < 0 ? m_text.size() : end + 1;
        apply(start, end - start, patch);
    }

    // Moves the result out, so the builder must not be used afterwards.
    MarkdownStyling take() { return std::move(m_result); }

private:
    // Packs a style into one number: the colour in bits 0 to 31, strikethrough, italic and bold in
    // bits 32, 33 and 34, and the size from bit 40 up. A field added to the style must be added
    // here as well, or two different styles would share an index.
    static quint64 key(const MarkdownCharacterStyle &s) {
        return (quint64(s.pointSize) << 40) | (quint64(s.bold) << 34) | (quint64(s.italic) << 33) |
               (quint64(s.strikethrough) << 32) | s.color;
    }
    quint16 intern(const MarkdownCharacterStyle &style) {
        const quint64 k = key(style);
        if (auto found = m_index.constFind(k); found != m_index.constEnd())
            return *found;
        // The passes combine only a few sizes, flags and palette colours, some hundreds of styles
        // at most, so 16 bits are enough.
        const auto id = quint16(m_result.styles.size());
        m_result.styles.push_back(style);
        m_index.insert(k, id);
        return id;
    }

    const QString &m_text;
    MarkdownStyling m_result;
    QHash<quint64, quint16> m_index;
};

// A patch with colour alone, so the font set by earlier passes stays.
StylePatch colour(const QColor &color) { return {std::nullopt, color.rgba(), false}; }

void forEachMatch(const QString &pattern, bool lines, const QString &text,
                  const std::function<void(const QRegularExpressionMatch &)> &body) {
    for (const auto &match :
         regexMatches(pattern, lines ? QRegularExpression::MultilineOption : QRegularExpression::NoPatternOption, text))
        body(match);
}

} // namespace

MarkdownStyling markdownStyling(const QString &text) {
    const ThemePalette &t = ThemePalette::shared();
    StyleBuilder b(text);
    // The result for empty text still holds the base style but has no indices.
    if (text.isEmpty())
        return b.take();
    const StylePatch punctuation = colour(t.syntaxPunctuation);

    // Fenced code, its fence lines dimmed.
    forEachMatch(QStringLiteral("(?m)^```[^\\n]*\\n([\\s\\S]*?)^```"), true, text, [&](const auto &m) {
        // The whole block is styled first, so that the dimmed colour of the two fence lines wins
        // over the code colour.
        b.apply(m.capturedStart(), m.capturedLength(), {StylePatch::Font{baseSize, false, false}, codeTextColor});
        b.applyLine(m.capturedStart(), colour(t.syntaxComment));
        // The match ends right after the closing three backticks, so three units back lies on the
        // closing fence line.
        b.applyLine(std::max<qsizetype>(m.capturedEnd() - 3, 0), colour(t.syntaxComment));
    });
    // Headings.
    forEachMatch(QStringLiteral("(?m)^(#{1,6})\\s+(.+)$"), true, text, [&](const auto &m) {
        // The pattern admits one to six marks, which keeps the index within the table: "### x"
        // gives level 3, entry 2, size 15.
        const int level = int(m.capturedLength(1));
        b.apply(m.capturedStart(), m.capturedLength(),
                {StylePatch::Font{headingSizes[std::size_t(level - 1)], true, false}, t.syntaxHeading.rgba()});
    });
    // Bold, then italic: the content styled, one or two marker units dimmed each side.
    for (const char *pattern : {"\\*\\*(.+?)\\*\\*", "__(.+?)__"})
        forEachMatch(QString::fromLatin1(pattern), false, text, [&](const auto &m) {
            // For "**ab**" at 0, group 1 covers units 2 and 3, and the markers are units 0 to 1
            // and 4 to 5. The content keeps its colour, and the markers keep their font.
            b.apply(m.capturedStart(1), m.capturedLength(1), {StylePatch::Font{baseSize, true, false}, {}});
            b.apply(m.capturedStart(), 2, punctuation);
            b.apply(m.capturedEnd() - 2, 2, punctuation);
        });
    for (const char *pattern : {"(?<!\\*)\\*(?!\\*)(.+?)(?<!\\*)\\*(?!\\*)", "(?<!\\w)_(?!_)(.+?)(?<!_)_(?!\\w)"})
        forEachMatch(QString::fromLatin1(pattern), false, text, [&](const auto &m) {
            // The lookarounds in the patterns leave doubled markers to the bold pass, and the
            // underscore form needs a non-word neighbour outside, so snake_case_name stays plain.
            b.apply(m.capturedStart(1), m.capturedLength(1), {StylePatch::Font{baseSize, false, true}, {}});
            b.apply(m.capturedStart(), 1, punctuation);
            b.apply(m.capturedEnd() - 1, 1, punctuation);
        });
    // Inline code.
    forEachMatch(QStringLiteral("(?<!`)`(?!`)(.+?)(?<!`)`(?!`)"), false, text, [&](const auto &m) {
        // Only the colour changes, so code inside a heading keeps the heading's size and weight.
        b.apply(m.capturedStart(1), m.capturedLength(1), colour(t.syntaxKeyword));
        b.apply(m.capturedStart(), 1, punctuation);
        b.apply(m.capturedEnd() - 1, 1, punctuation);
    });
    // Links: text, target and the four marker units.
    forEachMatch(QStringLiteral("\\[([^\\]]+)\\]\\(([^)]+)\\)"), false, text, [&](const auto &m) {
        // For "[ab](cd)" the text is units 1 to 2 and the target units 5 to 6. The end of group 1
        // is 3, where the two middle markers start, and the closing one is unit 7.
        b.apply(m.capturedStart(1), m.capturedLength(1), colour(t.accent));
        b.apply(m.capturedStart(2), m.capturedLength(2), colour(t.syntaxComment));
        b.apply(m.capturedStart(), 1, punctuation);
        b.apply(m.capturedEnd(1), 2, punctuation);
        b.apply(m.capturedEnd() - 1, 1, punctuation);
    });
    // Block quotes.
    forEachMatch(QStringLiteral("(?m)^(>)\\s+(.+)$"), true, text, [&](const auto &m) {
        b.apply(m.capturedStart(1), m.capturedLength(1), colour(t.accent));
        b.apply(m.capturedStart(2), m.capturedLength(2), colour(t.syntaxComment));
    });
    // List markers.
    for (const char *pattern : {"(?m)^(\\s*[-*+])\\s", "(?m)^(\\s*\\d+\\.)\\s"})
        forEachMatch(QString::fromLatin1(pattern), true, text,
                     [&](const auto &m) { b.apply(m.capturedStart(1), m.capturedLength(1), colour(t.accent)); });
    // Horizontal rules.
    forEachMatch(QStringLiteral("(?m)^(---+|\\*\\*\\*+|___+)\\s*$"), true, text,
                 [&](const auto &m) { b.apply(m.capturedStart(), m.capturedLength(), colour(t.syntaxComment)); });
    // Strikethrough.
    forEachMatch(QStringLiteral("~~(.+?)~~"), false, text, [&](const auto &m) {
        // The tildes are struck through and coloured along with the content. As the last pass, its
        // colour also wins over that of links or inline code inside.
        b.apply(m.capturedStart(), m.capturedLength(), {std::nullopt, t.syntaxComment.rgba(), true});
    });
    return b.take();
}

// Applies the styling of the last whole-text pass to each block it is asked
// for; blocks edited since that pass keep the plain base style until the next.
class MarkdownStyleApplier : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

    // An edit since the last pass: its blocks stay plain until the next one.
    void markStale() { m_stale = true; }

    // Builds one format per style in the same order, so a unit's index selects its format
    // directly, then has Qt call highlightBlock() for each block.
    void apply(MarkdownStyling styling, const QString &family) {
        m_styling = std::move(styling);
        m_formats.clear();
        for (const auto &style : m_styling.styles) {
            QTextCharFormat format;
            QFont font(family);
            font.setStyleHint(QFont::Monospace);
            // The size is applied in pixels, despite the field's name, so it does not follow the
            // screen's point scaling.
            font.setPixelSize(style.pointSize);
            font.setBold(style.bold);
            font.setItalic(style.italic);
            font.setStrikeOut(style.strikethrough);
            format.setFont(font);
            format.setForeground(QColor::fromRgba(style.color));
            m_formats.push_back(format);
        }
        m_stale = false;
        m_applying = true;
        rehighlight();
        m_applying = false;
    }

protected:
    void highlightBlock(const QString &text) override {
        // Without formats there has been no pass yet; with m_stale set, the indices no longer
        // match the positions in the document. In both cases nothing is set.
        if (m_formats.empty() || (!m_applying && m_stale))
            return;
        const qsizetype blockStart = currentBlock().position();
        // Bounds the reads of ids in case the block reaches past the text of the last pass.
        const qsizetype end = std::min<qsizetype>(blockStart + text.size(), qsizetype(m_styling.ids.size()));
        qsizetype runStart = blockStart;
        // Runs through end itself so that the last run is set too; i == end is tested first, which
        // avoids reading an index past the range. Indices 0 0 3 3 0 give runs of 2, 2 and 1 units,
        // and an empty block gives none.
        for (qsizetype i = blockStart; i <= end; ++i) {
            if (i == end || m_styling.ids[std::size_t(i)] != m_styling.ids[std::size_t(runStart)]) {
                if (i > runStart)
                    setFormat(int(runStart - blockStart), int(i - runStart),
                              m_formats[m_styling.ids[std::size_t(runStart)]]);
                runStart = i;
            }
        }
    }

private:
    MarkdownStyling m_styling;
    std::vector<QTextCharFormat> m_formats;
    bool m_stale = false;
    bool m_applying = false;
};

MarkdownTextHighlighter::MarkdownTextHighlighter(QObject *parent)
    : QObject(parent), m_fontFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family()) {
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &MarkdownTextHighlighter::highlightNow);
}

MarkdownTextHighlighter::~MarkdownTextHighlighter() = default;

void MarkdownTextHighlighter::setDocument(QQuickTextDocument *document) {
    if (m_document == document)
        return;
    m_document = document;
    setTextDocument(document ? document->textDocument() : nullptr);
    emit documentChanged();
}

void MarkdownTextHighlighter::setTextDocument(QTextDocument *document) {
    if (m_textDocument == document)
        return;
    // Without this, the old document's destroyed signal would later clear the pointer to the new
    // document's applier.
    if (m_textDocument)
        disconnect(m_textDocument, nullptr, this, nullptr);
    delete m_applier;
    m_applier = nullptr;
    m_textDocument = document;
    if (document) {
        m_applier = new MarkdownStyleApplier(document);
        connect(document, &QTextDocument::contentsChange, this, &MarkdownTextHighlighter::onContentsChange);
        // The applier is a child of the document and is deleted with it, so the pointer must be
        // dropped here, or a later delete would free it twice.
        connect(document, &QObject::destroyed, this, [this] { m_applier = nullptr; });
    }
    highlightNow();
}

void MarkdownTextHighlighter::setFontFamily(const QString &family) {
    if (m_fontFamily == family)
        return;
    m_fontFamily = family;
    emit fontFamilyChanged();
    // The family is part of each format, so a change needs a whole pass.
    highlightNow();
}

// Works with a start and a count, so an end before the start gives an empty selection. Start 8 and
// end 15 in a length of 10 give location 8 and count 2, hence 8 and 10.
QVariantList MarkdownTextHighlighter::clampSelection(int start, int end, int length) {
    const int location = std::clamp(start, 0, std::max(length, 0));
    const int count = std::min(std::max(end - start, 0), std::max(length - location, 0));
    return {location, location + count};
}

// Only edits of the text arrive here; styling changes layout formats, which
// the document does not announce as content changes.
void MarkdownTextHighlighter::onContentsChange(int, int removed, int added) {
    // Changes reported while highlightNow() sets formats are ignored, or a pass could schedule the
    // next one.
    if (m_applying || (removed == 0 && added == 0))
        return;
    if (m_applier)
        m_applier->markStale();
    // Starting a running timer begins its interval again, so a burst of edits leads to one pass.
    m_debounce.start();
}

void MarkdownTextHighlighter::highlightNow() {
    // A direct call also covers any pass still waiting on the timer.
    m_debounce.stop();
    if (!m_applier || !m_textDocument)
        return;
    // Plain text has one unit per document position, with a newline between blocks, which is what
    // lets highlightBlock() use block positions as indices.
    const QString text = m_textDocument->toPlainText();
    m_applying = true;
    m_applier->apply(markdownStyling(text), m_fontFamily);
    m_applying = false;
    ++m_passes;
    emit highlighted();
}

} // namespace Quenlark
