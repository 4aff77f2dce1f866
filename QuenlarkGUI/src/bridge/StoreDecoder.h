#pragma once
// StoreDecoder: the one decoder of core cache rows. Rows are read strictly
// (exact snake_case names, declared types); a list fails as a whole when one
// element fails. Dates follow one rule: a JSON number is Unix milliseconds
// (fractions kept), a text is ISO-8601 with or without a fraction of a second.
// Stateless and safe from any thread.

#include "bridge/StoreDate.h"
#include "foundation/DecodingError.h"
#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

namespace Quenlark {

class StoreDecoder {
public:
    // The process-wide decoder.
    static const StoreDecoder &shared();

    // The date rule for one present, non-null value; fails with
    // "expected unix-millis or ISO-8601 date".
    static std::expected<StoreDate, DecodingError> decodeDate(const nlohmann::json &value, const CodingPath &path);
    // An optional date member: absent or null is none.
    static std::expected<std::optional<StoreDate>, DecodingError> decodeDateIfPresent(const KeyedContainer &row,
                                                                                      std::string_view key);

    // Parses the cache's JSON array text (repaired to valid UTF-8 first).
    static std::expected<nlohmann::json, DecodingError> parseArray(std::string_view text);

    // Decodes the JSON array text as a list of Row (Row::decode(json, path)).
    template <typename Row> std::expected<std::vector<Row>, DecodingError> decodeList(std::string_view text) const {
        auto array = parseArray(text);
        if (!array)
            return std::unexpected(array.error());
        return decodeArray<Row>(*array);
    }

    // The same over an already parsed array.
    template <typename Row>
    std::expected<std::vector<Row>, DecodingError> decodeArray(const nlohmann::json &array) const {
        std::vector<Row> rows;
        rows.reserve(array.size());
        for (std::size_t i = 0; i < array.size(); ++i) {
            auto row = Row::decode(array[i], appendingIndex({}, static_cast<int>(i)));
            if (!row)
                return std::unexpected(row.error());
            rows.push_back(std::move(*row));
        }
        return rows;
    }

private:
    StoreDecoder() = default;
};

} // namespace Quenlark
