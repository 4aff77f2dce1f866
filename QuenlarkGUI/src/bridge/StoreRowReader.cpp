/*
 * Reads members of one row while carrying a sticky error: after the first failure, later reads
 * return empty values without touching the row.
 */
#include "bridge/StoreRowReader.h"

namespace Quenlark {

// Afterwards either m_row or m_error is set, which is why checking m_error is enough before
// dereferencing m_row.
StoreRowReader::StoreRowReader(const nlohmann::json &row, const CodingPath &path) {
    auto container = KeyedContainer::make(row, path);
    if (container)
        m_row.emplace(std::move(*container));
    else
        m_error = container.error();
}

template <typename T> T StoreRowReader::take(std::expected<T, DecodingError> result) {
    if (result)
        return std::move(*result);
    if (!m_error)
        m_error = result.error();
    // A placeholder only; callers must check error() before using what they read.
    return T{};
}

std::string StoreRowReader::text(std::string_view key) {
    return m_error ? std::string() : take(m_row->decodeString(key));
}

std::optional<std::string> StoreRowReader::optionalText(std::string_view key) {
    return m_error ? std::nullopt : take(m_row->decodeStringIfPresent(key));
}

std::int64_t StoreRowReader::integer(std::string_view key) { return m_error ? 0 : take(m_row->decodeInt64(key)); }

std::optional<std::int64_t> StoreRowReader::optionalInteger(std::string_view key) {
    return m_error ? std::nullopt : take(m_row->decodeInt64IfPresent(key));
}

std::optional<StoreDate> StoreRowReader::optionalDate(std::string_view key) {
    return m_error ? std::nullopt : take(StoreDecoder::decodeDateIfPresent(*m_row, key));
}

} // namespace Quenlark
