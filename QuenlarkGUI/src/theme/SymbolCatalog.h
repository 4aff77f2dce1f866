#pragma once
// The symbol names the screens use ("chevron.left", "play.circle") mapped to
// SVG icons of the installed Breeze icon theme (dark variant). Unknown names
// and missing files give no file; the icon then draws a neutral glyph, and
// each such name is logged once. Main thread only.

#include <QString>
#include <QStringList>

#include <optional>

namespace Quenlark {

// The theme icon name a symbol maps to; none for unknown symbols.
std::optional<QString> themeIconForSymbol(const QString &symbol);
// The SVG file of a symbol; none when unknown or not installed.
std::optional<QString> symbolIconFile(const QString &symbol);
// Every symbol name of the table.
QStringList knownSymbols();

} // namespace Quenlark
