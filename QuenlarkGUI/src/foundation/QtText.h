#pragma once

// UTF-8 text of the stores and models as the views' QString.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A view's optional text as the stores' optional UTF-8.
inline std::optional<std::string> optionalUtf8(const std::optional<QString> &text) {
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

} // namespace Quenlark
