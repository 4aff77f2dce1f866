/*
 * Turns a hex colour text into a QColor in one pass: the digits are gathered into one integer,
 * which is then cut into channels by the text's length.
 */
#include "theme/HexColor.h"

namespace Quenlark {

QColor colorFromHex(QStringView text) {
    QStringView hex = text.trimmed();
    if (hex.startsWith(u'#'))
        hex = hex.mid(1);
    const QColor black = QColor::fromRgb(0, 0, 0);
    if (hex.size() != 3 && hex.size() != 6 && hex.size() != 8)
        return black;
    quint64 v = 0;
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        // One bad character discards the whole text, not just its channel.
        if (digit < 0)
            return black;
        v = (v << 4) | static_cast<quint64>(digit);
    }
    int a = 255, r = 0, g = 0, b = 0;
    if (hex.size() == 6) {
        r = int(v >> 16);
        g = int((v >> 8) & 0xFF);
        b = int(v & 0xFF);
    } else if (hex.size() == 8) {
        a = int(v >> 24);
        r = int((v >> 16) & 0xFF);
        g = int((v >> 8) & 0xFF);
        b = int(v & 0xFF);
    } else {
        // Times 17 doubles a digit: "#4C8" gives 4 * 17 = 68 (0x44), then 204 (0xCC) and 136
        // (0x88).
        r = int(v >> 8) * 17;
        g = int((v >> 4) & 0xF) * 17;
        b = int(v & 0xF) * 17;
    }
    return QColor::fromRgb(r, g, b, a);
}

} // namespace Quenlark
