#pragma once
// StoreRowReader: the strict member reads of one cache row, keeping the first
// failure so that a row decoder reads its members in order and checks once.

#include "bridge/StoreDecoder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

class StoreRowReader {
public:
    StoreRowReader(const nlohmann::json &row, const CodingPath &path);

    std::string text(std::string_view key);
    std::optional<std::string> optionalText(std::string_view key);
    std::int64_t integer(std::string_view key);
    std::optional<std::int64_t> optionalInteger(std::string_view key);
    std::optional<StoreDate> optionalDate(std::string_view key);

    // The first failure, if any read failed (or the row is not an object).
    const std::optional<DecodingError> &error() const { return m_error; }

private:
    template <typename T> T take(std::expected<T, DecodingError> result);

    std::optional<KeyedContainer> m_row;
    std::optional<DecodingError> m_error;
};

} // namespace Quenlark
