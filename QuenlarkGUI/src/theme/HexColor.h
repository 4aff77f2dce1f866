#pragma once
// Colours from hex texts ("#RRGGBB", "RRGGBB", "#RGB", "#AARRGGBB" with the
// alpha first). Bad input gives opaque black; never fails.

#include <QColor>
#include <QStringView>

namespace Quenlark {

QColor colorFromHex(QStringView text);

} // namespace Quenlark
