#pragma once
// SourceCodeHighlighter: colours a QML text editor's document with the
// tokenisers. Highlighting lives in the document's layout formats, never in
// its text, so it stays out of the undo stack. After an edit the whole text
// is tokenised again once typing pauses for 100 ms; until then the edited
// lines show plain text. A change of language or font size re-highlights at
// once. Main thread only.

#include "editor/SourceCodeLanguage.h"
#include "editor/SourceCodeTokenizer.h"

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTimer>
#include <qqmlintegration.h>

namespace Quenlark {

class SpanHighlighter;

class SourceCodeHighlighter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    // "typeScriptReact", "typeScript", "javaScriptReact", "javaScript",
    // "markdown", "mdx" or "plainText" (anything else).
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    // How many whole-text passes have run (for tests and the benchmark).
    Q_PROPERTY(int passes READ passes NOTIFY highlighted)

public:
    static constexpr int debounceMs = 100;

    explicit SourceCodeHighlighter(QObject *parent = nullptr);
    ~SourceCodeHighlighter() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QString language() const;
    void setLanguage(const QString &language);
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal size);
    int passes() const { return m_passes; }

    // The language of a file path (for screens choosing the editor's language).
    Q_INVOKABLE static QString languageForPath(const QString &path);
    // A selection [start, end) clamped into a text of `length`.
    Q_INVOKABLE static QVariantList clampSelection(int start, int end, int length);

    // Tokenise and re-colour now.
    Q_INVOKABLE void highlightNow();

signals:
    void documentChanged();
    void languageChanged();
    void fontSizeChanged();
    void highlighted();

private:
    void onContentsChange(int position, int removed, int added);

    QPointer<QQuickTextDocument> m_document;
    SpanHighlighter *m_highlighter = nullptr;
    SourceCodeLanguage m_language = SourceCodeLanguage::plainText;
    qreal m_fontSize = 12;
    QTimer m_debounce;
    int m_passes = 0;
    int m_revision = -1;
    bool m_applying = false;
};

} // namespace Quenlark
