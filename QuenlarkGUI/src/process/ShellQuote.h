#pragma once
// Quoting for command lines that run through /bin/sh -c: one word in single
// quotes, and a whole command line refused when a word holds a NUL. Pure
// functions, any thread.

#include <QString>

#include <expected>
#include <string>
#include <vector>

namespace Quenlark {

// A word in single quotes, each inner quote written '"'"'.
QString shellQuote(const QString &word);
// The quoted words joined by spaces; refused when a word holds a NUL.
std::expected<QString, QString> shellCommandLine(const std::vector<std::string> &words);

} // namespace Quenlark
