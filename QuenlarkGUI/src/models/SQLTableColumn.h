#pragma once

// One column of a table schema, in the application's keys or in the form of
// the database's own table-information rows ("notnull" and "pk" as integers,
// "dflt_value"). A boolean "notNull"/"primaryKey" wins over the integer key.
// Identity: "<cid>:<name>".

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct SQLTableColumn {
    std::int64_t cid = 0;
    std::string name;
    std::string type;
    bool notNull = false;
    std::optional<std::string> defaultValue;
    bool primaryKey = false;

    static std::expected<SQLTableColumn, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;
    std::string id() const { return std::to_string(cid) + ":" + name; }

    friend bool operator==(const SQLTableColumn &, const SQLTableColumn &) = default;
};

} // namespace Quenlark
