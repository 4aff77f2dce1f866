/*
 * Turns a query reply into column names and rows of text, and writes it back. Column names are
 * read first and can fail the decode; rows and the truncation flag are then taken only if they
 * have the expected shape. Row lengths are not compared with the number of columns.
 */
#include "models/SQLResult.h"

#include "models/KeyReads.h"
#include "models/SQLCellValue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace Quenlark {

namespace {

// One row that is not a list rejects them all, so no partial set of rows is kept. An empty list
// passes.
bool isListOfLists(const nlohmann::json &rows) {
    return rows.is_array() &&
           std::all_of(rows.begin(), rows.end(), [](const nlohmann::json &row) { return row.is_array(); });
}

} // namespace

std::expected<SQLResult, DecodingError> SQLResult::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    SQLResult result;
    std::optional<std::vector<std::string>> columns;
    QLK_TRY_ASSIGN(columns, decodeStringListIfPresent(c, "columns"));
    result.columns = columns.value_or(std::vector<std::string>());

    // Every row a list; each cell turned into its text (a text cell stays as
    // it is, so rows of texts come out unchanged).
    const nlohmann::json *rows = c.find("rows");
    if (rows && isListOfLists(*rows)) {
        result.rows.reserve(rows->size());
        // The rows [[1, null], ["a", true]] become [["1", "NULL"], ["a", "true"]].
        for (const nlohmann::json &row : *rows) {
            std::vector<std::string> cells;
            cells.reserve(row.size());
            for (const nlohmann::json &cell : row)
                cells.push_back(SQLCellValue::decode(cell).text());
            result.rows.push_back(std::move(cells));
        }
    }
    // Any value other than a boolean leaves the flag false.
    if (const nlohmann::json *truncated = c.find("truncated"); truncated && truncated->is_boolean())
        result.truncated = truncated->get<bool>();
    return result;
}

nlohmann::json SQLResult::encode() const {
    nlohmann::json json{{"columns", columns}, {"rows", rows}};
    // Written only when true; decoding takes a missing key as false.
    if (truncated)
        json["truncated"] = true;
    return json;
}

} // namespace Quenlark
