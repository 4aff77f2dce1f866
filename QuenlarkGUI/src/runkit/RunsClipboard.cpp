#include "runkit/RunsClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Quenlark {

void RunsClipboard::setText(const QString &text) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace Quenlark
