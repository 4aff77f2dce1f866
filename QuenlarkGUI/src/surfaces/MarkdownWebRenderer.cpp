/*
 * Hands markdown text to a web page as scripts and decides what becomes of the page's navigations.
 * setContent() stores the newest text as pending, and flush() emits it as a script once
 * navigationFinished() has marked the page ready. loadShellIfNeeded() tells its caller which page
 * to load, if any, and makes text already rendered pending again for the new page.
 * allowNavigation() carries out what markdownLinkAction() decides.
 */
#include "surfaces/MarkdownWebRenderer.h"

#include "surfaces/ExternalURLOpener.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace Quenlark {

namespace {
constexpr char shellResource[] = ":/qt/qml/Quenlark/Surfaces/MarkdownShell/index.html";
}

QString markdownSetContentScript(const QString &content) {
    // A one-element array is the one way QJsonDocument writes a bare string.
    QByteArray array = QJsonDocument(QJsonArray{content}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets and leaves the quoted, escaped string: the text a"b is written
    // as ["a\"b"] and becomes "a\"b".
    QString literal = QString::fromUtf8(array.sliced(1, array.size() - 2));
    if (literal.isEmpty())
        literal = QStringLiteral("\"\"");
    // JSON allows these two separators unescaped, but JavaScript before ES2019 treats them as line
    // ends, which would break the string literal.
    literal.replace(QChar(0x2028), QLatin1String("\\u2028"));
    literal.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return QStringLiteral("window.quenlarkMarkdown.setContent(") + literal + QStringLiteral(");");
}

std::optional<QUrl> markdownShellURL() {
    if (QFile::exists(QLatin1String(shellResource)))
        return QUrl(QStringLiteral("qrc") + QLatin1String(shellResource));
    return std::nullopt;
}

MarkdownLinkAction markdownLinkAction(const QUrl &url, bool userActivatedLink, const QUrl &shellURL) {
    // Navigations without a click, such as loading the page itself, have to pass here.
    if (!userActivatedLink || url.isEmpty() || url.scheme().isEmpty())
        return MarkdownLinkAction::allow;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about"))
        return MarkdownLinkAction::allow;
    // An anchor within the page itself.
    if (url.hasFragment() && url.adjusted(QUrl::RemoveFragment) == shellURL.adjusted(QUrl::RemoveFragment))
        return MarkdownLinkAction::allow;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return MarkdownLinkAction::openExternally;
    if (scheme == QLatin1String("file"))
        return MarkdownLinkAction::revealFolder;
    return MarkdownLinkAction::drop;
}

MarkdownWebRenderer::MarkdownWebRenderer(QObject *parent)
    : QObject(parent), m_shellURL(markdownShellURL().value_or(QUrl(QStringLiteral("about:blank")))) {}

// Offers the same setContent function as the script expects, but shows the markdown source as
// plain text: textContent does not interpret markup.
QString MarkdownWebRenderer::fallbackHTML() {
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>"
                          "<main id=\"content\" style=\"white-space: pre-wrap\"></main><script>"
                          "window.quenlarkMarkdown = { setContent: function (content) {"
                          " document.getElementById('content').textContent = content || ''; } };"
                          "</script></body></html>");
}

void MarkdownWebRenderer::setContent(const QString &content) {
    if (content != m_content) {
        m_content = content;
        emit contentChanged();
        emit upToDateChanged();
    }
    // Only flush() sets the last rendered text, and it empties the pending text as it does so, so
    // nothing older is waiting when this returns.
    if (m_lastRenderedContent == content)
        return;
    m_pendingContent = content;
    flush();
}

// Returns "url" for the bundled page, "html" for the fallback, and an empty string when the right
// page is already loaded.
QString MarkdownWebRenderer::loadShellIfNeeded() {
    const std::optional<QUrl> shell = markdownShellURL();
    if (!shell) {
        if (m_loadedShellURL)
            return {};
        // The blank address records that the fallback was chosen, so the next call returns empty.
        m_loadedShellURL = QUrl(QStringLiteral("about:blank"));
    } else if (m_loadedShellURL == shell) {
        return {};
    } else {
        m_loadedShellURL = shell;
    }
    if (m_shellReady) {
        m_shellReady = false;
        emit shellReadyChanged();
    }
    // The new page shows nothing yet.
    if (m_lastRenderedContent) {
        // Text that is already pending is newer than the rendered text and wins.
        m_pendingContent = m_pendingContent.value_or(*m_lastRenderedContent);
        m_lastRenderedContent.reset();
        emit upToDateChanged();
    }
    return shell ? QStringLiteral("url") : QStringLiteral("html");
}

void MarkdownWebRenderer::navigationFinished() {
    if (!m_shellReady) {
        m_shellReady = true;
        emit shellReadyChanged();
    }
    flush();
}

bool MarkdownWebRenderer::allowNavigation(const QUrl &url, bool userActivatedLink) {
    // Until a page has been chosen, anchors are compared with the address found at construction.
    switch (markdownLinkAction(url, userActivatedLink, m_loadedShellURL.value_or(m_shellURL))) {
    case MarkdownLinkAction::allow: return true;
    case MarkdownLinkAction::openExternally: openExternalURL(url); return false;
    case MarkdownLinkAction::revealFolder:
        // Opens the folder that holds the file, not the file: /home/ann/a.md opens /home/ann.
        openExternalURL(QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath()));
        return false;
    case MarkdownLinkAction::drop: return false;
    }
    return false;
}

void MarkdownWebRenderer::flush() {
    if (!m_shellReady || !m_pendingContent)
        return;
    // The pending text is taken out before the signals, so a handler that calls setContent() can
    // store new text without losing it here.
    const QString content = *std::exchange(m_pendingContent, std::nullopt);
    m_lastRenderedContent = content;
    emit scriptReady(markdownSetContentScript(content));
    emit upToDateChanged();
}

} // namespace Quenlark
