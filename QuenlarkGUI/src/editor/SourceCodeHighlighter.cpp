/*
 * Colours a text document by tokenising its whole text into spans, which a QSyntaxHighlighter
 * subclass turns into formats block by block. Setting a document, language or font size leads
 * straight to highlightNow(), while an edit restarts a timer that ends in the same call.
 * highlightNow() sorts the spans and hands them to SpanHighlighter::apply(), which drives
 * highlightBlock(). Both classes remember the document revision of the last pass: one to refuse
 * outdated spans, the other to tell edits from colouring.
 */
#include "editor/SourceCodeHighlighter.h"

#include "theme/ThemePalette.h"

#include <QSyntaxHighlighter>
#include <QTextDocument>

#include <algorithm>

namespace Quenlark {

namespace {

// Read in both directions, by languageName() and setLanguage(). A language without an entry here
// reads back as "plainText" and cannot be set by name.
constexpr std::pair<SourceCodeLanguage, const char *> languageNames[] = {
    {SourceCodeLanguage::typeScriptReact, "typeScriptReact"},
    {SourceCodeLanguage::typeScript, "typeScript"},
    {SourceCodeLanguage::javaScriptReact, "javaScriptReact"},
    {SourceCodeLanguage::javaScript, "javaScript"},
    {SourceCodeLanguage::markdown, "markdown"},
    {SourceCodeLanguage::mdx, "mdx"},
    {SourceCodeLanguage::plainText, "plainText"},
};

QString languageName(SourceCodeLanguage language) {
    for (const auto &[value, name] : languageNames)
        if (value == language)
            return QString::fromLatin1(name);
    return QStringLiteral("plainText");
}

// The colour is looked up when a block is formatted, so formats already applied keep theirs until
// the block is highlighted again.
QColor kindColor(SyntaxKind kind) {
    const ThemePalette &t = ThemePalette::shared();
    switch (kind) {
    case SyntaxKind::keyword: return t.syntaxKeyword;
    case SyntaxKind::string: return t.syntaxString;
    case SyntaxKind::comment: return t.syntaxComment;
    case SyntaxKind::function: return t.syntaxFunction;
    case SyntaxKind::number: return t.syntaxNumber;
    case SyntaxKind::type: return t.syntaxType;
    case SyntaxKind::property: return t.syntaxProperty;
    case SyntaxKind::punctuation: return t.syntaxPunctuation;
    case SyntaxKind::heading: return t.syntaxHeading;
    }
    return t.textPrimary;
}

} // namespace

// Applies the spans of the last whole-text pass to each block it is asked
// for; blocks edited since that pass stay plain until the next one.
class SpanHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

    // Re-colours every block with `spans`; returns the document revision
    // the spans belong to (re-highlighting itself advances it).
    int apply(SyntaxSpans spans, int textLength) {
        m_spans = std::move(spans);
        m_textLength = textLength;
        // rehighlight() calls highlightBlock() while m_revision still holds the previous pass's
        // value; the flag lets the new spans through.
        m_applying = true;
        rehighlight();
        m_applying = false;
        m_revision = document()->revision();
        return m_revision;
    }

protected:
    void highlightBlock(const QString &text) override {
        // After an edit the stored offsets no longer match the text, so applying them would colour
        // the wrong characters.
        if (!m_applying && document()->revision() != m_revision)
            return;
        const auto blockStart = std::size_t(currentBlock().position());
        const std::size_t blockEnd = blockStart + std::size_t(text.size());
        // Spans are ordered by start: begin at the first that starts in
        // this block, then step back over those reaching into it.
        auto it =
            std::lower_bound(m_spans.begin(), m_spans.end(), blockStart,
                             [](const SyntaxSpan &span, std::size_t position) { return span.location < position; });
        while (it != m_spans.begin() && std::prev(it)->location + std::prev(it)->length > blockStart)
            --it;
        for (; it != m_spans.end() && it->location < blockEnd; ++it) {
            // A span that would run past the text is skipped, not clipped.
            if (it->location + it->length > std::size_t(m_textLength))
                continue;
            // Cuts the span to this block and makes it block-relative. With a block at 10 to 18
            // and a span at 5 to 13, start is 10 and end 13, so setFormat gets offset 0 and length
            // 3.
            const std::size_t start = std::max(it->location, blockStart);
            const std::size_t end = std::min(it->location + it->length, blockEnd);
            if (end <= start)
                continue;
            QTextCharFormat format;
            format.setForeground(kindColor(it->kind));
            if (it->kind == SyntaxKind::heading)
                format.setFontWeight(QFont::DemiBold);
            // Replaces any format set earlier in the loop, so where spans overlap the later one
            // shows.
            setFormat(int(start - blockStart), int(end - start), format);
        }
    }

private:
    SyntaxSpans m_spans;
    // -1 matches no document revision, so nothing is coloured before the first apply().
    int m_revision = -1;
    int m_textLength = 0;
    bool m_applying = false;
};

SourceCodeHighlighter::SourceCodeHighlighter(QObject *parent) : QObject(parent) {
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &SourceCodeHighlighter::highlightNow);
}

// The SpanHighlighter is a child of the text document and is destroyed with it, not here.
SourceCodeHighlighter::~SourceCodeHighlighter() = default;

void SourceCodeHighlighter::setDocument(QQuickTextDocument *document) {
    if (m_document == document)
        return;
    // This also drops the destroyed handler below; otherwise the old document's later destruction
    // would null the pointer to the new highlighter.
    if (m_document && m_document->textDocument())
        disconnect(m_document->textDocument(), nullptr, this, nullptr);
    delete m_highlighter;
    m_highlighter = nullptr;
    m_document = document;
    if (document && document->textDocument()) {
        QTextDocument *text = document->textDocument();
        m_highlighter = new SpanHighlighter(text);
        connect(text, &QTextDocument::contentsChange, this, &SourceCodeHighlighter::onContentsChange);
        connect(text, &QObject::destroyed, this, [this] { m_highlighter = nullptr; });
    }
    emit documentChanged();
    highlightNow();
}

QString SourceCodeHighlighter::language() const { return languageName(m_language); }

void SourceCodeHighlighter::setLanguage(const QString &language) {
    SourceCodeLanguage value = SourceCodeLanguage::plainText;
    for (const auto &[candidate, name] : languageNames)
        if (language == QLatin1String(name))
            value = candidate;
    // Compared after the lookup, so an unknown name set while the language is already plain text
    // emits no signal and runs no pass.
    if (value == m_language)
        return;
    m_language = value;
    emit languageChanged();
    highlightNow();
}

void SourceCodeHighlighter::setFontSize(qreal size) {
    if (qFuzzyCompare(m_fontSize, size))
        return;
    m_fontSize = size;
    emit fontSizeChanged();
    highlightNow();
}

QString SourceCodeHighlighter::languageForPath(const QString &path) {
    return languageName(sourceCodeLanguageFromPath(path.toStdString()));
}

// Returns the start and end as a list. For length 10, (5, 20) gives {5, 10}, and a reversed (8, 3)
// collapses to {8, 8}.
QVariantList SourceCodeHighlighter::clampSelection(int start, int end, int length) {
    const int location = std::clamp(start, 0, std::max(length, 0));
    const int count = std::min(std::max(end - start, 0), std::max(length - location, 0));
    return {location, location + count};
}

void SourceCodeHighlighter::onContentsChange(int, int, int) {
    // Our own colouring is no edit; formats alone keep the revision.
    if (m_applying ||
        (m_document && m_document->textDocument() && m_document->textDocument()->revision() == m_revision))
        return;
    // Starting a running timer restarts it, so a burst of edits ends in one pass.
    m_debounce.start();
}

void SourceCodeHighlighter::highlightNow() {
    // This pass covers any pending edit, so the timer need not fire again for it.
    m_debounce.stop();
    if (!m_highlighter || !m_document || !m_document->textDocument())
        return;
    QTextDocument *document = m_document->textDocument();
    // Paragraph breaks come out as one character each, so offsets in this UTF-16 text equal the
    // document positions that highlightBlock() compares with.
    const QString text = document->toPlainText();
    SyntaxSpans spans = syntaxSpans(
        std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())), m_language);
    // Nested scanners (a fence or a brace expression) keep their pieces in
    // order, so a stable sort by start keeps later spans winning.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const SyntaxSpan &a, const SyntaxSpan &b) { return a.location < b.location; });
    // Changes signalled during apply() arrive before m_revision is updated; without the flag they
    // would restart the timer and cause another pass.
    m_applying = true;
    m_revision = m_highlighter->apply(std::move(spans), int(text.size()));
    m_applying = false;
    ++m_passes;
    emit highlighted();
}

} // namespace Quenlark
