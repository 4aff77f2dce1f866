#pragma once
// MarkdownTextHighlighter: the styling of the markdown editor. Fixed passes
// of regular expressions (fenced code, headings, bold, italic, inline code,
// links, quotes, list markers, rules, strikethrough) run over the whole text,
// in that order, a later pass winning for the attributes it sets; the result
// is applied block by block through a QSyntaxHighlighter, so the text and its
// undo stack are never touched. After an edit styling runs once typing has
// paused for 100 ms. Main thread only.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTimer>
#include <qqmlintegration.h>

#include <vector>

class QTextDocument;

namespace Quenlark {

// What one character looks like; every field is always set.
struct MarkdownCharacterStyle {
    int pointSize = 12;
    bool bold = false;
    bool italic = false;
    bool strikethrough = false;
    QRgb color = 0;
    friend bool operator==(const MarkdownCharacterStyle &, const MarkdownCharacterStyle &) = default;
};

// The style of every UTF-16 unit of `text`: `styles[ids[i]]` styles unit i.
struct MarkdownStyling {
    std::vector<MarkdownCharacterStyle> styles;
    std::vector<quint16> ids;
    const MarkdownCharacterStyle &at(qsizetype position) const { return styles[ids[std::size_t(position)]]; }
};

MarkdownStyling markdownStyling(const QString &text);

class MarkdownStyleApplier;

class MarkdownTextHighlighter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged)
    // How many whole-text passes have run.
    Q_PROPERTY(int passes READ passes NOTIFY highlighted)

public:
    static constexpr int debounceMs = 100;

    explicit MarkdownTextHighlighter(QObject *parent = nullptr);
    ~MarkdownTextHighlighter() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    // For tests and C++ editors without QML.
    void setTextDocument(QTextDocument *document);
    QString fontFamily() const { return m_fontFamily; }
    void setFontFamily(const QString &family);
    int passes() const { return m_passes; }

    // A selection [start, end) clamped into a text of `length`.
    Q_INVOKABLE static QVariantList clampSelection(int start, int end, int length);

    // Styles the whole text now.
    Q_INVOKABLE void highlightNow();

signals:
    void documentChanged();
    void fontFamilyChanged();
    void highlighted();

private:
    void onContentsChange(int position, int removed, int added);

    QPointer<QQuickTextDocument> m_document;
    QPointer<QTextDocument> m_textDocument;
    MarkdownStyleApplier *m_applier = nullptr;
    QString m_fontFamily;
    QTimer m_debounce;
    int m_passes = 0;
    bool m_applying = false;
};

} // namespace Quenlark
