#pragma once
// RemoteModeClock: the time and the timers of remote mode (boot stages,
// reconnect hold, flag refreshes, token refresh), one seam so tests can move
// time by hand. A scheduled action runs once on the main thread unless its
// handle was dropped first. Main thread.

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace Quenlark {

class RemoteModeClock {
public:
    // Dropping the handle cancels the action.
    using Handle = std::shared_ptr<void>;

    virtual ~RemoteModeClock() = default;
    virtual QDateTime now() const;
    virtual Handle schedule(std::chrono::milliseconds delay, std::function<void()> action);
};

} // namespace Quenlark
