#include "bridge/CacheCalls.h"

#include "bridge/StoreDecoder.h"
#include "foundation/JsonTextScan.h"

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

namespace {

// The JSON array text cut to its last `limit` elements, found by one scan of
// the top level (strings and nesting skipped), so that only the rows kept are
// parsed. The text unchanged when it holds no more, or is not a plain array.
std::string_view lastElements(std::string_view text, std::size_t limit, std::string &storage) {
    std::vector<std::size_t> starts;
    int depth = 0;
    const JsonTextScanEnd end = scanJsonStructure(text, [&](char c, std::size_t i) {
        switch (c) {
        case '[':
        case '{':
            if (depth == 0 && c == '[')
                starts.push_back(i + 1);
            ++depth;
            break;
        case ']':
        case '}': --depth; break;
        case ',':
            if (depth == 1)
                starts.push_back(i + 1);
            break;
        default: break;
        }
        return true;
    });
    if (depth != 0 || end.inString || starts.size() <= limit)
        return text;
    const std::string_view tail = text.substr(starts[starts.size() - limit]);
    storage.clear();
    storage.reserve(tail.size() + 1);
    storage.push_back('[');
    storage.append(tail);
    return storage;
}

} // namespace

std::expected<nlohmann::json, StoreReadError> queryNewestRows(StoreRuntimeSession &session, const std::string &table,
                                                              std::int32_t limit) {
    auto text = queryCacheJSON(session, table, std::nullopt, 0, 0);
    if (!text)
        return std::unexpected(StoreReadError(text.error()));
    std::string tail;
    const std::string_view rows =
        limit > 0 ? lastElements(*text, static_cast<std::size_t>(limit), tail) : std::string_view(*text);
    auto array = StoreDecoder::parseArray(rows);
    if (!array)
        return std::unexpected(StoreReadError(array.error()));
    if (limit > 0 && array->size() > static_cast<std::size_t>(limit))
        array->erase(array->begin(), array->end() - limit);
    return std::move(*array);
}

} // namespace Quenlark
