// Pending write echoes of one session: which incoming row change is the
// effect of which write.
//
// Not thread-safe: the session's state mutex guards it. Entries keep their
// registration order, which decides which entry matches first. An entry
// without a key matches no row until a successful acknowledgement supplies
// one; entries expire after 60 s, so echoes that never arrive do not pile up.
#pragma once

#include "base/JsonMembers.h"
#include "shape/ShapeKind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark::core {

// What a write expects to see echoed: the shape and, when the payload names
// it, the row's key.
struct EchoPlan {
    shape::ShapeKind shape;
    std::optional<std::string> key;
};

// The echo table: none for action kinds that register no echo.
std::optional<EchoPlan> echoPlanFor(std::string_view actionKind, const JsonMembers &payload);

class EchoRegistry {
public:
    using Clock = int64_t (*)(); // monotonic milliseconds
    static int64_t steadyMs();
    static constexpr int64_t lifetimeMs = 60'000;

    explicit EchoRegistry(Clock clock = &steadyMs) : m_clock(clock) {}

    void add(uint64_t futureId, EchoPlan plan);
    // A failed write's entry goes away.
    void settleFailed(uint64_t futureId);
    // The shape of the first entry of `futureId` when it still lacks a key.
    std::optional<shape::ShapeKind> keylessShape(uint64_t futureId);
    // Gives the first entry of `futureId` its key when it still has none.
    void learnKey(uint64_t futureId, std::string key);
    // Removes and returns the first entry of `shape` whose key equals `key`.
    std::optional<uint64_t> match(shape::ShapeKind shape, std::string_view key);
    size_t size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

private:
    struct PendingEcho {
        uint64_t futureId;
        std::optional<std::string> key;
        shape::ShapeKind shape;
        int64_t registeredMs;
    };
    void expire();

    Clock m_clock;
    std::vector<PendingEcho> m_entries;
};

} // namespace quenlark::core
