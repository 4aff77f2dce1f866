#pragma once
// Performance signposts: named intervals on the shared signposter of subsystem
// com.quenlark.gui, category "performance". On this platform they become timed
// entries of the system log. Names must be static texts.

#include <chrono>
#include <cstdint>
#include <string_view>

namespace Quenlark {

// The state of one interval, handed back to endSignpostInterval.
struct SignpostIntervalState {
    std::uint64_t signpostId = 0;
    bool isOpen = false;
    std::chrono::steady_clock::time_point beganAt;
};

// Takes a new exclusive identifier and, when signposts are enabled, emits the
// interval's begin. Always returns an open state.
SignpostIntervalState beginSignpostInterval(std::string_view name);

// When signposts are enabled: closes the state and emits the end, with the
// message "[Error] Interval already ended" when it was closed already.
void endSignpostInterval(std::string_view name, SignpostIntervalState &state);

// Interval names in use.
namespace SignpostName {
inline constexpr std::string_view measure = "measure";
inline constexpr std::string_view outputRendererRender = "outputRendererRender";
inline constexpr std::string_view treeIndexRebuild = "treeIndexRebuild";
inline constexpr std::string_view diffTabLoad = "diffTabLoad";
inline constexpr std::string_view devtoolsScrub = "devtoolsScrub";
inline constexpr std::string_view devtoolsRewind = "devtoolsRewind";
} // namespace SignpostName

} // namespace Quenlark
