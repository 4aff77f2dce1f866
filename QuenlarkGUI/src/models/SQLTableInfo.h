#pragma once

// One table of the run database as the SQL browser lists it. "name" is
// required; "rowCount" (a JSON integer) defaults to 0 and "type" to "table".
// Identity: name.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <string>

namespace Quenlark {

struct SQLTableInfo {
    std::string name;
    std::int64_t rowCount = 0;
    std::string type = "table";

    static std::expected<SQLTableInfo, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const SQLTableInfo &, const SQLTableInfo &) = default;
};

} // namespace Quenlark
