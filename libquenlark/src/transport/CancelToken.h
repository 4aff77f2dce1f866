// Interrupts a request in flight from another thread.
//
// The thread doing the request attaches its socket while it uses it; cancel()
// marks the token and shuts the attached socket down (shutdown(2)), which
// wakes a blocked wait at once. Waits also look at the mark between slices of
// at most 100 ms, which covers a connect still in progress. A token stays
// cancelled; attaching a socket to a cancelled token fails.
#pragma once

#include <atomic>
#include <mutex>

namespace quenlark::transport {

class CancelToken {
public:
    void cancel();
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Used by the connection that owns `fd`: false when already cancelled.
    bool attach(int fd);
    void detach();

private:
    std::mutex m_mutex; // guards m_fd against a concurrent close
    int m_fd = -1;
    std::atomic<bool> m_cancelled{false};
};

} // namespace quenlark::transport
