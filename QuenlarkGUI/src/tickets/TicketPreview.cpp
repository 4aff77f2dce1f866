#include "tickets/TicketPreview.h"

#include <QStringList>

namespace Quenlark {

bool isTicketMetadataBullet(const QString &line) {
    if (!line.startsWith(QLatin1String("- ")))
        return false;
    const QString rest = line.mid(2);
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0)
        return false;
    const QString key = rest.left(colon);
    if (!key.contains(u' '))
        return true;
    return key.split(u' ', Qt::SkipEmptyParts).size() < 3;
}

QString ticketPreview(const QString &text, int maxLength) {
    const int limit = maxLength < 5 ? 4 : maxLength;
    QStringList lines;
    for (const QString &line : text.split(u'\n'))
        lines << line.trimmed();

    QString found;
    bool inSection = false;
    for (const QString &line : lines) {
        const QString lowered = line.toLower();
        if (lowered == QLatin1String("## summary") || lowered == QLatin1String("## description")) {
            inSection = true;
            continue;
        }
        if (inSection && !line.isEmpty() && !line.startsWith(u'#')) {
            found = line;
            break;
        }
    }
    if (found.isEmpty()) {
        for (const QString &line : lines) {
            if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(QLatin1String("---")) ||
                isTicketMetadataBullet(line))
                continue;
            found = line;
            break;
        }
    }
    if (found.size() <= limit)
        return found;
    return found.left(limit - 3) + QLatin1String("...");
}

} // namespace Quenlark
