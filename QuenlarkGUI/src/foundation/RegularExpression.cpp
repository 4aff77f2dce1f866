#include "foundation/RegularExpression.h"

namespace Quenlark {

QString RegularExpressionError::description() const {
    return QStringLiteral("Invalid regular expression \"%1\" at offset %2: %3").arg(pattern).arg(offset).arg(message);
}

std::expected<QRegularExpression, RegularExpressionError>
makeRegularExpression(const QString &pattern, QRegularExpression::PatternOptions options) {
    QRegularExpression expression(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
    if (!expression.isValid())
        return std::unexpected(
            RegularExpressionError{pattern, expression.errorString(), expression.patternErrorOffset()});
    expression.optimize();
    return expression;
}

std::vector<QRegularExpressionMatch> regexMatches(const QString &pattern, QRegularExpression::PatternOptions options,
                                                  const QString &text) {
    std::vector<QRegularExpressionMatch> matches;
    auto expression = makeRegularExpression(pattern, options);
    if (!expression)
        return matches;
    auto it = expression->globalMatch(text);
    while (it.hasNext())
        matches.push_back(it.next());
    return matches;
}

} // namespace Quenlark
