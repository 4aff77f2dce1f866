#pragma once

// The result of one query of the SQL browser: column names and rows of cell
// texts. Rows of texts are kept as they are; rows of any JSON scalars are
// turned into texts cell by cell (SQLCellValue). A malformed "rows" gives no
// rows and never fails the result; only a non-object reply or a "columns"
// that is not a list of texts does.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <vector>

namespace Quenlark {

struct SQLResult {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    // The engine stopped at its row cap ("truncated": true in the reply).
    bool truncated = false;
    // The reply passed the gateway's byte cap: the rows that arrived whole
    // are kept (never encoded).
    bool truncatedBySize = false;

    static std::expected<SQLResult, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const SQLResult &, const SQLResult &) = default;
};

} // namespace Quenlark
