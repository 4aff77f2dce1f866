#pragma once
// TerminalClipboard: the clipboard side of terminals. The standard clipboard
// is QClipboard::Clipboard; the selection clipboard is the X11/Wayland
// primary selection (QClipboard::Selection), or a process-local one where the
// platform has none. Also the texts of the consent dialog that guards
// clipboard reads, unsafe pastes and confirmed writes. Main thread.

#include "quenlark_term.h"

#include <QClipboard>
#include <QString>

#include <optional>
#include <vector>

namespace Quenlark {

namespace TerminalClipboard {

struct Item {
    QString mime;
    QString data;
    friend bool operator==(const Item &, const Item &) = default;
};

// Which clipboard a library clipboard kind names: standard, or selection
// (kinds 1 and 2); none for any other kind.
std::optional<QClipboard::Mode> modeFor(qlt_clipboard_e kind);

// The clipboard's text: plain text, else the URLs it holds (file URLs as
// their paths) joined with single spaces; none when it has neither.
std::optional<QString> readText(QClipboard::Mode mode);

// Writes the items as one clipboard content: text/plain* as text, text/html*
// as HTML, any other type under its own MIME name; a later item of a type
// replaces an earlier one.
void write(const std::vector<Item> &items, QClipboard::Mode mode);

// Items from the library's contents; entries without a type or data are skipped.
std::vector<Item> items(const qlt_clipboard_content_s *contents, size_t count);

// The text a confirmed write would put on the clipboard: the first
// text/plain item's data, else the first item's.
QString writePreviewText(const std::vector<Item> &items);

// Trimmed; "Clipboard preview is empty." when nothing is left; the first
// 1000 characters and "..." when longer.
QString preview(const QString &text);

// The consent dialog's texts.
QString consentMessage();
QString consentInformativeText(int requestKind, const QString &text);

} // namespace TerminalClipboard

} // namespace Quenlark
