/*
 * Moves text between terminals and the system clipboard. A library clipboard kind becomes a Qt
 * mode, and reads and writes in selection mode fall back to a string in this process when the
 * platform has no primary selection. The library's content array is copied into owned items, the
 * form that both the clipboard write and the preview text take. The consent functions only build
 * texts; nothing here asks the user or holds a request back.
 */
#include "terminal/TerminalClipboard.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace Quenlark::TerminalClipboard {

namespace {

// The selection clipboard where the platform has no primary selection.
QString &localSelection() {
    // One string for the whole process, so text selected in one terminal can be pasted in another.
    // No lock guards it.
    static QString text;
    return text;
}

bool platformHasSelection() {
    return QGuiApplication::clipboard() && QGuiApplication::clipboard()->supportsSelection();
}

} // namespace

std::optional<QClipboard::Mode> modeFor(qlt_clipboard_e kind) {
    switch (kind) {
    case QLT_CLIPBOARD_STANDARD: return QClipboard::Clipboard;
    case QLT_CLIPBOARD_SELECTION:
    case QLT_CLIPBOARD_PRIMARY: return QClipboard::Selection;
    }
    // Reached when the C side passes a value outside the enum.
    return std::nullopt;
}

std::optional<QString> readText(QClipboard::Mode mode) {
    if (mode == QClipboard::Selection && !platformHasSelection()) {
        // An empty local selection reads as none, the same answer as a clipboard without data.
        if (localSelection().isEmpty())
            return std::nullopt;
        return localSelection();
    }
    // The mime data belongs to the clipboard and may go away when its contents change, so the text
    // is copied out and the pointer is not kept.
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData(mode) : nullptr;
    if (!data)
        return std::nullopt;
    if (data->hasText())
        return data->text();
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (urls.isEmpty())
            return std::nullopt;
        QStringList parts;
        for (const QUrl &url : urls)
            parts << (url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
        return parts.join(u' ');
    }
    return std::nullopt;
}

void write(const std::vector<Item> &items, QClipboard::Mode mode) {
    // An empty list leaves the clipboard's present contents alone.
    if (items.empty())
        return;
    if (mode == QClipboard::Selection && !platformHasSelection()) {
        // Only plain text can be kept locally; an HTML item, for one, is dropped. With several
        // plain items the last one stays.
        for (const Item &item : items)
            if (item.mime.startsWith(u"text/plain"))
                localSelection() = item.data;
        return;
    }
    auto *data = new QMimeData;
    for (const Item &item : items) {
        // Matching the prefix also accepts types with parameters, such as
        // text/plain;charset=utf-8.
        if (item.mime.startsWith(u"text/plain"))
            data->setText(item.data);
        else if (item.mime.startsWith(u"text/html"))
            data->setHtml(item.data);
        else
            data->setData(item.mime, item.data.toUtf8());
    }
    // setMimeData takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data, mode);
}

std::vector<Item> items(const qlt_clipboard_content_s *contents, size_t count) {
    std::vector<Item> out;
    if (!contents)
        return out;
    for (size_t i = 0; i < count; ++i) {
        if (!contents[i].mime || !contents[i].data)
            continue;
        // fromUtf8 copies both strings, so the items do not depend on the library's array
        // afterwards.
        out.push_back({QString::fromUtf8(contents[i].mime), QString::fromUtf8(contents[i].data)});
    }
    return out;
}

QString writePreviewText(const std::vector<Item> &items) {
    for (const Item &item : items)
        if (item.mime.startsWith(u"text/plain"))
            return item.data;
    return items.empty() ? QString() : items.front().data;
}

QString preview(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Clipboard preview is empty.");
    // Measured after trimming: exactly 1000 characters are shown whole, while 1200 come out as
    // 1003 with the dots.
    if (trimmed.size() > 1000)
        return trimmed.left(1000) + QStringLiteral("...");
    return trimmed;
}

QString consentMessage() { return QStringLiteral("Allow terminal clipboard access?"); }

QString consentInformativeText(int requestKind, const QString &text) {
    QString sentence;
    switch (requestKind) {
    case QLT_CLIPBOARD_REQUEST_PASTE:
        sentence = QStringLiteral("A terminal process wants to paste clipboard contents into the terminal.");
        break;
    case QLT_CLIPBOARD_REQUEST_OSC_52_READ:
        sentence = QStringLiteral("A terminal process wants to read the clipboard using OSC 52.");
        break;
    case QLT_CLIPBOARD_REQUEST_OSC_52_WRITE:
        sentence = QStringLiteral("A terminal process wants to write to the clipboard using OSC 52.");
        break;
    // requestKind is a plain int, so a kind not listed above still gets a general sentence.
    default: sentence = QStringLiteral("A terminal process is requesting clipboard access."); break;
    }
    return sentence + QStringLiteral("\n\n") + preview(text);
}

} // namespace Quenlark::TerminalClipboard
