/*
 * Replaces the clipboard's content with the given text, read as UTF-8; when Qt offers no
 * clipboard, the call does nothing.
 */
#include "inspector/TranscriptPasteboarding.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace Quenlark {

void ClipboardTranscriptPasteboard::copyTranscript(const std::string &text) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

} // namespace Quenlark
