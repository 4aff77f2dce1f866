#include "foundation/Signposts.h"

#include "foundation/SystemLog.h"

#include <atomic>

namespace Quenlark {

namespace {

std::uint64_t makeSignpostId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

SignpostIntervalState beginSignpostInterval(std::string_view name) {
    SignpostIntervalState state{makeSignpostId(), true, std::chrono::steady_clock::now()};
    auto sink = SystemLog::sink();
    if (sink && sink->signpostsEnabled())
        sink->writeSignpost(SignpostPhase::begin, name, state.signpostId, {}, std::nullopt);
    return state;
}

void endSignpostInterval(std::string_view name, SignpostIntervalState &state) {
    auto sink = SystemLog::sink();
    if (!sink || !sink->signpostsEnabled())
        return;
    const bool wasOpen = state.isOpen;
    state.isOpen = false;
    sink->writeSignpost(SignpostPhase::end, name, state.signpostId,
                        wasOpen ? std::string_view() : "[Error] Interval already ended",
                        std::chrono::steady_clock::now() - state.beganAt);
}

} // namespace Quenlark
