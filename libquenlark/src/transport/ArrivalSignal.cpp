#include "transport/ArrivalSignal.h"

namespace quenlark::transport {

void ArrivalSignal::notify() {
    if (m_pending.exchange(true, std::memory_order_acq_rel))
        return; // the consumer has not yet taken the previous arrival
    // Taking the mutex orders this notify after a waiter's check of the flag.
    { std::lock_guard lock(m_mutex); }
    m_wake.notify_one();
}

void ArrivalSignal::wait(std::chrono::milliseconds timeout, const std::atomic<bool> &stop) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, timeout,
                    [&] { return m_pending.load(std::memory_order_acquire) || stop.load(std::memory_order_acquire); });
}

} // namespace quenlark::transport
