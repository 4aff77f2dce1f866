/*
 * Turns blocks into plain strings for copying, for the time column and for row identifiers. The
 * three functions share no state; the transcript takes its time text from a callback, so the
 * caller chooses the format.
 */
#include "inspector/ChatTranscriptText.h"

#include "foundation/ChatBlockText.h"
#include "foundation/DateFormatters.h"
#include "foundation/UnicodeText.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <utility>

namespace Quenlark {

std::string chatTranscriptText(const std::vector<ChatBlock> &blocks, const ChatTimestampText &timestampText,
                               bool privacyMode) {
    std::string text;
    bool first = true;
    for (const auto &block : blocks) {
        // An empty callback is allowed and means no times; calling it unchecked would throw.
        const auto time = timestampText ? timestampText(block) : std::nullopt;
        const std::string name = QString::fromStdString(chatRoleDisplayName(block.role)).toUpper().toStdString();
        if (!std::exchange(first, false))
            text += "\n\n";
        if (time && !time->empty())
            text += '[' + *time + "] ";
        text += name;
        text += '\n';
        text += privacyMode ? chatPrivacyPlaceholder(block.role) : decodeHTMLEntities(block.content);
    }
    // Trimming the joined text also drops trailing line feeds, such as the one after the name of a
    // last block with an empty body.
    return std::string(trimmedWhitespaceAndNewlines(text));
}

std::optional<std::string> logsTimestampText(const ChatBlock &block) {
    if (!block.timestampMs)
        return std::nullopt;
    return DateFormatters::timeOfDayFormatter().string(dateFromMilliseconds(*block.timestampMs));
}

std::string logsRowAccessibilityIdentifier(const ChatBlock &block) {
    const QString id = QString::fromStdString(block.stableId());
    QString out = QStringLiteral("logs.block.");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, id);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QString cluster = id.mid(start, end - start);
        // The first code point decides for the whole cluster, so a letter with a combining accent
        // is kept intact and a multi-part emoji becomes a single "-". The id "a b/c" gives
        // "logs.block.a-b-c".
        const char32_t first = cluster.toUcs4().value(0);
        const bool kept =
            cluster.size() > 0 && (isLetterOrNumber(first) || first == U'_' || first == U'-' || first == U'.');
        out += kept ? cluster : QStringLiteral("-");
        start = end;
    }
    return out.toStdString();
}

} // namespace Quenlark
