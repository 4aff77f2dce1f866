#pragma once
// MarkdownWebRenderer: the go-between of a markdown surface's view and its
// web page. The page is the shell (index.html of the markdown shell in the
// resources, or a plain-text fallback page when it is missing), loaded once per
// view; the file's text then reaches it through one page function,
// window.quenlarkMarkdown.setContent, called with the text as a JSON string.
// Text given before the shell has loaded waits (newest only) and is sent when
// the load finishes; the same text is never sent twice. Links the user
// activates are decided here: web and mail links open outside, a file link
// opens its folder, anchors within the page stay, anything else is dropped.
// Main thread only.

#include <QObject>
#include <QString>
#include <QUrl>
#include <qqmlintegration.h>

#include <optional>

namespace Quenlark {

// "window.quenlarkMarkdown.setContent(<JSON string>);" with U+2028 and U+2029
// written as escapes, which a JSON encoder leaves raw.
QString markdownSetContentScript(const QString &content);

// Where the shell page lives, when it is in the resources.
std::optional<QUrl> markdownShellURL();

enum class MarkdownLinkAction { allow, openExternally, revealFolder, drop };

// The decision for one navigation of the page: only links the user activated
// are looked at; `shellURL` is the page that renders the markdown.
MarkdownLinkAction markdownLinkAction(const QUrl &url, bool userActivatedLink, const QUrl &shellURL);

class MarkdownWebRenderer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(bool shellReady READ shellReady NOTIFY shellReadyChanged)
    // True once the page has been sent the current content.
    Q_PROPERTY(bool upToDate READ upToDate NOTIFY upToDateChanged)
    Q_PROPERTY(QUrl shellURL READ shellURL CONSTANT)
    // The page's own HTML when the shell page is missing.
    Q_PROPERTY(QString fallbackHTML READ fallbackHTML CONSTANT)

public:
    explicit MarkdownWebRenderer(QObject *parent = nullptr);

    QString content() const { return m_content; }
    void setContent(const QString &content);
    bool shellReady() const { return m_shellReady; }
    bool upToDate() const { return m_lastRenderedContent == m_content; }
    QUrl shellURL() const { return m_shellURL; }
    static QString fallbackHTML();

    // What the view must load into the web view now: "url" (shellURL),
    // "html" (fallbackHTML) or "" (the shell is already loaded).
    Q_INVOKABLE QString loadShellIfNeeded();
    // The web view finished a navigation: pending text goes to the page.
    Q_INVOKABLE void navigationFinished();
    // Decides a navigation; false means the view must refuse it (opening
    // it outside has then happened already).
    Q_INVOKABLE bool allowNavigation(const QUrl &url, bool userActivatedLink);

signals:
    void contentChanged();
    void shellReadyChanged();
    void upToDateChanged();
    // The page call the view must evaluate in the web view.
    void scriptReady(const QString &script);

private:
    void flush();

    QString m_content;
    QUrl m_shellURL;
    bool m_shellReady = false;
    std::optional<QString> m_pendingContent;
    std::optional<QString> m_lastRenderedContent;
    std::optional<QUrl> m_loadedShellURL;
};

} // namespace Quenlark
