/*
 * Forwards cache reads and subscriptions to the session, and turns the newest rows of a table into
 * a parsed array with one error type for both core and decoding failures.
 */
#include "bridge/CacheCalls.h"

#include "bridge/StoreDecoder.h"

namespace Quenlark {

std::expected<std::string, QuenlarkRuntimeError> queryCacheJSON(StoreRuntimeSession &session, const std::string &table,
                                                                const std::optional<std::string> &filter,
                                                                std::int32_t limit, std::int32_t offset) {
    return session.cacheQuery(table, filter, limit, offset);
}

std::expected<std::uint64_t, QuenlarkRuntimeError> subscribeShape(const std::string &shape, const std::string &params,
                                                                  StoreRuntimeSession &session) {
    return session.subscribe(shape, params);
}

std::string describe(const StoreReadError &error) {
    if (const auto *runtime = std::get_if<QuenlarkRuntimeError>(&error))
        return runtime->description();
    return std::get<DecodingError>(error).description();
}

// A limit of 0 or below is sent to the core as 0 and also switches off the trimming below.
std::expected<nlohmann::json, StoreReadError> queryNewestRows(StoreRuntimeSession &session, const std::string &table,
                                                              std::int32_t limit) {
    // The cache reads only the newest rows; a refresh costs the rows shown, not
    // the table's size.
    auto text = session.cacheQueryNewest(table, limit > 0 ? limit : 0);
    if (!text)
        return std::unexpected(StoreReadError(text.error()));
    auto array = StoreDecoder::parseArray(*text);
    if (!array)
        return std::unexpected(StoreReadError(array.error()));
    // Enforces the limit even if the core returns more rows. They arrive oldest first, so the
    // surplus is cut from the front: with 5 rows and a limit of 3, the first 2 go and the last 3
    // stay.
    if (limit > 0 && array->size() > static_cast<std::size_t>(limit))
        array->erase(array->begin(), array->end() - limit);
    return std::move(*array);
}

} // namespace Quenlark
