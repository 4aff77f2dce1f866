/*
 * Reads a table column from either of two key styles and writes it back in the application's
 * style. Both flags go through one helper that prefers the boolean key to the integer key, and the
 * default value likewise has two possible keys. Only the name has to be present; the other fields
 * fall back to zero, empty text, false or absent.
 */
#include "models/SQLTableColumn.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

// `flagKey` as a JSON boolean; when that is absent, `integerKey` as a JSON
// integer, true when non-zero; false when both are absent.
std::expected<bool, DecodingError> flagFromKeys(const KeyedContainer &container, std::string_view flagKey,
                                                std::string_view integerKey) {
    auto flag = container.decodeBoolIfPresent(flagKey);
    if (!flag)
        return std::unexpected(std::move(flag.error()));
    // Tests presence, not the value: a boolean false is returned here and the integer key is not
    // consulted, so {"notNull": false, "notnull": 1} gives false.
    if (*flag)
        return **flag;
    auto integer = container.decodeInt64IfPresent(integerKey);
    if (!integer)
        return std::unexpected(std::move(integer.error()));
    // Any non-zero integer counts, so a "pk" of 2 marks a primary key just as 1 does.
    return integer->value_or(0) != 0;
}

} // namespace

std::expected<SQLTableColumn, DecodingError> SQLTableColumn::decode(const nlohmann::json &json,
                                                                    const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    SQLTableColumn column;
    std::optional<std::int64_t> cid;
    QLK_TRY_ASSIGN(cid, c.decodeIntIfPresent("cid"));
    column.cid = cid.value_or(0);
    QLK_TRY_ASSIGN(column.name, c.decodeString("name"));
    std::optional<std::string> type;
    QLK_TRY_ASSIGN(type, c.decodeStringIfPresent("type"));
    column.type = type.value_or(std::string());
    QLK_TRY_ASSIGN(column.notNull, flagFromKeys(c, "notNull", "notnull"));
    QLK_TRY_ASSIGN(column.defaultValue, firstText(c, {"defaultValue", "dflt_value"}));
    QLK_TRY_ASSIGN(column.primaryKey, flagFromKeys(c, "primaryKey", "pk"));
    return column;
}

nlohmann::json SQLTableColumn::encode() const {
    nlohmann::json out = {{"cid", cid}, {"name", name}, {"type", type}, {"notNull", notNull}};
    // An absent default is written as null, so the key is always there. Both arms are made json
    // because the conditional needs one common type.
    out["defaultValue"] = defaultValue ? nlohmann::json(*defaultValue) : nlohmann::json(nullptr);
    out["primaryKey"] = primaryKey;
    return out;
}

} // namespace Quenlark
