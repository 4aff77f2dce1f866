#pragma once

// The columns of one table of the run database. Both keys are required.

#include "foundation/DecodingError.h"
#include "models/SQLTableColumn.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <vector>

namespace Quenlark {

struct SQLTableSchema {
    std::string tableName;
    std::vector<SQLTableColumn> columns;

    static std::expected<SQLTableSchema, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const SQLTableSchema &, const SQLTableSchema &) = default;
};

} // namespace Quenlark
