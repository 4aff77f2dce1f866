/*
 * Decides whether a transcript block is hidden as noise. isNoise first narrows by the switch, the
 * role and blank content, then takes the expression from noiseRegex and tests the text line by
 * line. A single line that does not match keeps the whole block visible.
 */
#include "devtools/ChatBlockFilter.h"

#include "foundation/CategoryLogger.h"
#include "foundation/ChatBlockText.h"
#include "foundation/RegularExpression.h"
#include "foundation/UnicodeText.h"

namespace Quenlark::ChatBlockFilter {

const QRegularExpression &defaultNoiseRegex() {
    static const QRegularExpression expression = [] {
        // Anchored at both ends, so "note: warning: x" is no match while "Warning: x" is. In the
        // last alternative the fraction of a second is optional, but the Z is required.
        const QString pattern = QStringLiteral(
            R"(^(?:warning:.*|ERROR\s+codex_core::.*|ERROR\s+codex_.*|state db missing rollout path.*|\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?Z\s+(?:ERROR|WARN)\s+.+)$)");
        auto compiled = makeRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
        return compiled ? *compiled : QRegularExpression();
    }();
    return expression;
}

QRegularExpression noiseRegex(const std::optional<std::string> &customPattern) {
    if (!customPattern)
        return defaultNoiseRegex();
    // White space around a custom pattern is not part of it: " foo " compiles as "foo".
    const std::string_view trimmed = trimmedWhitespaceAndNewlines(*customPattern);
    if (trimmed.empty())
        return defaultNoiseRegex();
    auto compiled = makeRegularExpression(QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size())),
                                          QRegularExpression::CaseInsensitiveOption);
    if (compiled)
        return *compiled;
    CategoryLogger::ui().log(LogLevel::warning, "Invalid custom noise regex, falling back to default",
                             {{"pattern_length", std::to_string(graphemeCount(trimmed))},
                              {"error", compiled.error().description().toStdString()}});
    return defaultNoiseRegex();
}

bool isNoise(const ChatBlock &block, bool hideNoise, const std::optional<std::string> &customPattern) {
    if (!hideNoise)
        return false;
    // A block of any other role stays visible, even if all its lines match.
    const std::string role = normalizedChatRole(block.role);
    if (role != "system" && role != "stderr" && role != "status")
        return false;
    const std::string_view content = trimmedWhitespaceAndNewlines(block.content);
    if (content.empty())
        return true;
    const QRegularExpression expression = noiseRegex(customPattern);
    // "a\r\nb" splits into "a", an empty piece and "b"; the empty piece is skipped.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    const QString text = QString::fromUtf8(content.data(), static_cast<qsizetype>(content.size()));
    for (const QString &piece : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        const QString line = piece.trimmed();
        // hasMatch finds a match anywhere in the line, so a custom "foo" also covers "a foo b"
        // unless it brings its own anchors.
        if (!line.isEmpty() && !expression.match(line).hasMatch())
            return false;
    }
    return true;
}

} // namespace Quenlark::ChatBlockFilter
