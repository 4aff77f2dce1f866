#pragma once
// StoreRuntimeSession: what the store hub and the live stores use of a
// connected core session. RuntimeSession is the implementation. Every call may
// come from any thread.

#include "bridge/QuenlarkRuntimeError.h"
#include "bridge/RuntimeEvent.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace Quenlark {

class StoreRuntimeSession {
public:
    using EventHandler = std::function<void(const RuntimeEvent &)>;

    virtual ~StoreRuntimeSession() = default;

    virtual void setPrimaryEventHandler(EventHandler handler) = 0;
    virtual std::expected<std::uint64_t, QuenlarkRuntimeError> subscribe(const std::string &shape,
                                                                         const std::string &paramsJSON) = 0;
    virtual void unsubscribe(std::uint64_t subscription) = 0;
    virtual void pin(std::uint64_t subscription) = 0;
    virtual void unpin(std::uint64_t subscription) = 0;
    // The cached rows of `table` as a JSON array text, oldest applied first.
    virtual std::expected<std::string, QuenlarkRuntimeError> cacheQuery(const std::string &table,
                                                                        const std::optional<std::string> &filter,
                                                                        std::int32_t limit, std::int32_t offset) = 0;
    // The newest `limit` rows of `table` in the same text, oldest applied first
    // (every row when limit <= 0); the cache reads only the rows returned.
    virtual std::expected<std::string, QuenlarkRuntimeError> cacheQueryNewest(const std::string &table,
                                                                              std::int32_t limit) = 0;
    // Submits a write action; the future id its acknowledgement will carry.
    virtual std::expected<std::uint64_t, QuenlarkRuntimeError> write(const std::string &kind,
                                                                     const std::string &payloadJSON) = 0;
    virtual std::expected<void, QuenlarkRuntimeError> wipeCache() = 0;
};

} // namespace Quenlark
