#pragma once
// The two calls through which the live stores read the core's cache and open
// shape subscriptions, plus the read the stores actually use: the newest rows
// of a table. Synchronous on the caller's thread; no state, no lock.

#include "bridge/QuenlarkRuntimeError.h"
#include "bridge/StoreDecoder.h"
#include "bridge/StoreRuntimeSession.h"
#include "foundation/DecodingError.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace Quenlark {

// The cached rows of `table` as a JSON array text, oldest applied first, at
// most `limit` when above 0 (the core ignores `filter`).
std::expected<std::string, QuenlarkRuntimeError> queryCacheJSON(StoreRuntimeSession &session, const std::string &table,
                                                                const std::optional<std::string> &filter,
                                                                std::int32_t limit, std::int32_t offset);

// Opens a subscription of `shape` with `params` ("{}" for the whole shape).
std::expected<std::uint64_t, QuenlarkRuntimeError> subscribeShape(const std::string &shape, const std::string &params,
                                                                  StoreRuntimeSession &session);

// Why a store's read failed: the core call, or rows that do not decode.
using StoreReadError = std::variant<QuenlarkRuntimeError, DecodingError>;
std::string describe(const StoreReadError &error);

// The rows a store shows: the `limit` rows of `table` applied most recently
// (a table may hold more than a store shows; the newest changes win), still
// oldest applied first, as a parsed JSON array.
std::expected<nlohmann::json, StoreReadError> queryNewestRows(StoreRuntimeSession &session, const std::string &table,
                                                              std::int32_t limit);

// queryNewestRows decoded as a list of Row with the shared decoder; one
// element that fails fails the list.
template <typename Row>
std::expected<std::vector<Row>, StoreReadError> readNewestRows(StoreRuntimeSession &session, const std::string &table,
                                                               std::int32_t limit);

template <typename Row>
std::expected<std::vector<Row>, StoreReadError> readNewestRows(StoreRuntimeSession &session, const std::string &table,
                                                               std::int32_t limit) {
    auto array = queryNewestRows(session, table, limit);
    if (!array)
        return std::unexpected(array.error());
    auto rows = StoreDecoder::shared().decodeArray<Row>(*array);
    if (!rows)
        return std::unexpected(StoreReadError(rows.error()));
    return std::move(*rows);
}

} // namespace Quenlark
