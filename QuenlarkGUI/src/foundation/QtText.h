#pragma once

// UTF-8 text of the stores and models as the views' QString.

#include <QString>

#include <string_view>

namespace Quenlark {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace Quenlark
