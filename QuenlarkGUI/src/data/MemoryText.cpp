#include "data/MemoryText.h"

#include "foundation/JSONValue.h"
#include "foundation/UnicodeText.h"
#include "theme/ThemePalette.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace Quenlark {

std::string memoryValuePreview(std::string_view valueJson, int maxLength) {
    const std::size_t n = maxLength < 1 ? 1 : static_cast<std::size_t>(maxLength);
    std::string_view text = trimmedWhitespaceAndNewlines(valueJson);
    if (text.empty())
        return {};
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    if (graphemeCount(text) <= n)
        return std::string(text);
    if (maxLength <= 3)
        return std::string(graphemePrefix(text, n).prefix);
    return std::string(graphemePrefix(text, static_cast<std::size_t>(maxLength) - 3).prefix) + "...";
}

std::string memoryRelativeTime(std::int64_t milliseconds, Date now) {
    if (milliseconds < 1)
        return {};
    const std::int64_t elapsedMs = millisecondsSince1970(now) - milliseconds;
    const std::int64_t s = elapsedMs < 0 ? 0 : elapsedMs / 1000;
    if (s < 60)
        return std::to_string(s) + "s ago";
    if (s < 3600)
        return std::to_string(s / 60) + "m ago";
    if (s < 86400)
        return std::to_string(s / 3600) + "h ago";
    return std::to_string(s / 86400) + "d ago";
}

std::string memoryFormatTimestamp(std::int64_t milliseconds, bool withAge, Date now) {
    if (milliseconds < 1)
        return "-";
    std::string text = DateFormatters::dateTimeSecondsFormatter().string(dateFromMilliseconds(milliseconds));
    if (withAge) {
        const std::string age = memoryRelativeTime(milliseconds, now);
        if (!age.empty())
            text += " (" + age + ")";
    }
    return text;
}

std::string memoryPrettyJSON(std::string_view valueJson) {
    const std::string_view trimmed = trimmedWhitespaceAndNewlines(valueJson);
    if (trimmed.empty())
        return "(empty)";
    auto value = JSONValue::parse(trimmed);
    if (!value)
        return std::string(trimmed);
    try {
        return value->encode().dump(2);
    } catch (const nlohmann::json::exception &) {
        return std::string(trimmed);
    }
}

QColor scoreColor(double score) {
    const ThemePalette &theme = ThemePalette::shared();
    if (!std::isfinite(score))
        return theme.textTertiary;
    if (score > 1 || score >= 0.8)
        return theme.success;
    if (score >= 0.5)
        return theme.warning;
    return theme.danger;
}

} // namespace Quenlark
