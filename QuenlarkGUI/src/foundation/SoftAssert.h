#pragma once
// A soft assertion for view code that must never take the application down:
// when the condition is false it logs the condition with its file and line
// as an error in the "ui" category, then runs the action (typically `return`,
// `return {}`, `continue` or `break`).
//
//     QL_ASSERT(row < m_rows.size(), return QVariant());

#include <string_view>

namespace Quenlark {

// Logs a failed soft assertion; kept out of line so each use stays small.
void reportSoftAssertion(std::string_view condition, std::string_view file, int line);

} // namespace Quenlark

#define QL_ASSERT(cond, action)                                                                                        \
    do {                                                                                                               \
        if (!(cond)) [[unlikely]] {                                                                                    \
            ::Quenlark::reportSoftAssertion(#cond, __FILE__, __LINE__);                                                \
            action;                                                                                                    \
        }                                                                                                              \
    } while (false)
