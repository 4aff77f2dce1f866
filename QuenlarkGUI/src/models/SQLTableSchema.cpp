/*
 * Converts a table schema between JSON and the struct; decode hands back an error at the first
 * problem, so a caller does not receive a half-filled schema.
 */
#include "models/SQLTableSchema.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<SQLTableSchema, DecodingError> SQLTableSchema::decode(const nlohmann::json &json,
                                                                    const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    SQLTableSchema schema;
    QLK_TRY_ASSIGN(schema.tableName, c.decodeString("tableName"));
    const nlohmann::json *columns = c.find("columns");
    // The list is fetched by hand, so its absence must become a key-not-found error here, before
    // the pointer is dereferenced below.
    if (!columns)
        return std::unexpected(DecodingError::keyNotFound(c.pathFor("columns")));
    QLK_TRY_ASSIGN(schema.columns, decodeModelList<SQLTableColumn>(*columns, c.pathFor("columns")));
    return schema;
}

nlohmann::json SQLTableSchema::encode() const {
    return nlohmann::json{{"tableName", tableName}, {"columns", encodeModelList(columns)}};
}

} // namespace Quenlark
