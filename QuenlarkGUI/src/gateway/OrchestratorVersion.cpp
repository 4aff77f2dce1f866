/*
 * Reads engine version texts and compares them. One function decides whether a text counts as a
 * version and keeps it as text, another reduces a text to three integers, and the comparison
 * passes both its arguments through the second. No state is shared.
 */
#include "gateway/OrchestratorVersion.h"

#include "foundation/GatewayJson.h"
#include "foundation/NumberText.h"
#include "foundation/UnicodeText.h"

#include <QChar>
#include <QList>
#include <QString>

#include <vector>

namespace Quenlark {

std::optional<std::string> parseOrchestratorVersionText(std::string_view text) {
    const std::string version = trimmed(text);
    if (version.empty() || lowercased(version) == "unknown")
        return std::nullopt;
    // The first character is judged by its Unicode category, so the text is decoded to code points
    // first; a byte of a multi-byte character would mean nothing here.
    const auto codePoints = QString::fromStdString(version).toUcs4();
    if (codePoints.isEmpty() || QChar::category(codePoints.front()) != QChar::Number_DecimalDigit)
        return std::nullopt;
    return version;
}

std::optional<std::array<std::int64_t, 3>> parseVersionComponents(std::string_view text) {
    std::string version = trimmed(text);
    if (version.starts_with('v'))
        version.erase(0, 1);
    // The first non-empty piece before any "-" or "+".
    std::string core;
    // "1.2.3-pre+build" gives "1.2.3", and "-1.2" gives "1.2" because the empty piece in front is
    // skipped.
    std::size_t start = 0;
    while (start <= version.size()) {
        const auto cut = version.find_first_of("-+", start);
        const auto end = cut == std::string::npos ? version.size() : cut;
        if (end > start) {
            core = version.substr(start, end - start);
            break;
        }
        if (cut == std::string::npos)
            break;
        start = cut + 1;
    }
    // Empty pieces are dropped, so "1..2" becomes {1, 2, 0}.
    std::vector<std::string> pieces;
    start = 0;
    while (start <= core.size()) {
        const auto dot = core.find('.', start);
        const auto end = dot == std::string::npos ? core.size() : dot;
        if (end > start)
            pieces.push_back(core.substr(start, end - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (pieces.empty() || pieces.size() > 3)
        return std::nullopt;
    std::array<std::int64_t, 3> components = {0, 0, 0};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        for (char c : pieces[i]) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        const auto value = decimalIntegerText(pieces[i]);
        if (!value)
            return std::nullopt;
        components[i] = *value;
    }
    return components;
}

bool versionMeetsMinimum(std::string_view version, std::string_view minimum) {
    const auto have = parseVersionComponents(version);
    const auto want = parseVersionComponents(minimum);
    if (!have || !want)
        return true;
    // The first differing part decides, compared as numbers: 0.16.0 beats 0.9.5 because 16 > 9,
    // where comparing text would say otherwise.
    for (std::size_t i = 0; i < 3; ++i) {
        if ((*have)[i] != (*want)[i])
            return (*have)[i] > (*want)[i];
    }
    return true;
}

} // namespace Quenlark
