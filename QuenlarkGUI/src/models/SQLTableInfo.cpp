/*
 * Reads and writes the listing entry of one database table. Optional keys are read into
 * temporaries first, so that an absent one can be replaced by its default.
 */
#include "models/SQLTableInfo.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<SQLTableInfo, DecodingError> SQLTableInfo::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    SQLTableInfo table;
    QLK_TRY_ASSIGN(table.name, c.decodeString("name"));
    std::optional<std::int64_t> rowCount;
    QLK_TRY_ASSIGN(rowCount, c.decodeInt64IfPresent("rowCount"));
    table.rowCount = rowCount.value_or(0);
    std::optional<std::string> type;
    QLK_TRY_ASSIGN(type, c.decodeStringIfPresent("type"));
    table.type = type.value_or("table");
    return table;
}

nlohmann::json SQLTableInfo::encode() const {
    // Each inner pair starts with a string, which makes nlohmann::json build an object here and
    // not a list of lists.
    return nlohmann::json{{"name", name}, {"rowCount", rowCount}, {"type", type}};
}

} // namespace Quenlark
