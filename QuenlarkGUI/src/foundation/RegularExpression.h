#pragma once
// The one shared constructor of compiled regular expressions. Patterns use
// the ICU constructs the scanners rely on (look-behind, inline flags such as
// (?m), \s, \d, \w, lazy quantifiers); \w and \d follow Unicode properties and
// every offset counts UTF-16 code units. A pattern that does not compile is an
// error, never a half-made expression. Free of shared state; any thread.

#include <QRegularExpression>
#include <QString>

#include <expected>
#include <vector>

namespace Quenlark {

struct RegularExpressionError {
    QString pattern;
    QString message;
    qsizetype offset = -1;
    QString description() const;
};

// options: none, or QRegularExpression::MultilineOption ("anchors match lines").
std::expected<QRegularExpression, RegularExpressionError>
makeRegularExpression(const QString &pattern, QRegularExpression::PatternOptions options = {});

// Every match of `pattern` over the whole text; empty when it does not compile.
std::vector<QRegularExpressionMatch> regexMatches(const QString &pattern, QRegularExpression::PatternOptions options,
                                                  const QString &text);

} // namespace Quenlark
