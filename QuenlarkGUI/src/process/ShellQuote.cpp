/*
 * Quotes words so that a POSIX shell reads each back as one literal argument.
 */
#include "process/ShellQuote.h"

#include <QStringList>

namespace Quenlark {

QString shellQuote(const QString &word) {
    // An inner quote closes the string, adds a double-quoted quote and reopens it: it's becomes
    // 'it'"'"'s'.
    return u'\'' + QString(word).replace(u'\'', QStringLiteral("'\"'\"'")) + u'\'';
}

std::expected<QString, QString> shellCommandLine(const std::vector<std::string> &words) {
    QStringList quoted;
    for (const auto &word : words) {
        if (word.find('\0') != std::string::npos)
            return std::unexpected(QStringLiteral("A word of the command line contains a NUL character."));
        quoted.append(shellQuote(QString::fromStdString(word)));
    }
    return quoted.join(u' ');
}

} // namespace Quenlark
