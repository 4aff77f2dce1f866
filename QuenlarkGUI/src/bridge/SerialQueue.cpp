/*
 * Runs posted closures one by one on a worker thread. Immediate work waits in a deque, delayed
 * work in a map ordered by deadline; the worker moves due entries into the deque and takes its
 * next item from there. Both containers and the stop flag are guarded by one lock, which is
 * released while an item runs, so work may post more work.
 */
#include "bridge/SerialQueue.h"

#include <pthread.h>

namespace Quenlark {

// Started in the body, when the lock and the containers that run() uses have been constructed.
SerialQueue::SerialQueue(std::string label) : m_label(std::move(label)) {
    m_thread = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue() { stop(); }

bool SerialQueue::post(Work work) {
    {
        std::lock_guard guard(m_lock);
        if (m_stopping)
            return false;
        m_ready.push_back(std::move(work));
    }
    m_wake.notify_one();
    return true;
}

bool SerialQueue::postAfter(Clock::duration delay, Work work) {
    {
        std::lock_guard guard(m_lock);
        if (m_stopping)
            return false;
        // A multimap, so entries with equal deadlines are all kept, in the order they were added.
        m_delayed.emplace(Clock::now() + delay, std::move(work));
    }
    m_wake.notify_one();
    return true;
}

// An item already running is finished, and the join waits for it; queued and delayed items are
// dropped. A second call finds nothing left to drop or join.
void SerialQueue::stop() {
    std::deque<Work> ready;
    std::multimap<Clock::time_point, Work> delayed;
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        ready.swap(m_ready);
        delayed.swap(m_delayed);
    }
    // Dropped work is destroyed outside the lock: its captures may post.
    ready.clear();
    delayed.clear();
    m_wake.notify_one();
    if (m_thread.joinable() && !isCurrent())
        m_thread.join();
}

void SerialQueue::run() {
    // Thread names are limited to 15 bytes: keep the label's tail.
    const std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
    pthread_setname_np(pthread_self(), name.c_str());
    std::unique_lock lock(m_lock);
    while (true) {
        if (m_stopping)
            return;
        const auto now = Clock::now();
        // Due work joins the back of the deque: an entry that falls due while A and B are waiting
        // runs after both. A delay is thus the earliest start, not an exact one.
        while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
            m_ready.push_back(std::move(m_delayed.begin()->second));
            m_delayed.erase(m_delayed.begin());
        }
        if (!m_ready.empty()) {
            Work work = std::move(m_ready.front());
            m_ready.pop_front();
            lock.unlock();
            work();
            work = nullptr; // release captures outside the lock
            lock.lock();
            continue;
        }
        if (m_delayed.empty()) {
            // Waits without a predicate, because the loop rechecks the flag and both containers
            // after every wake-up, spurious ones included.
            m_wake.wait(lock);
        } else {
            // A copy: the entry may be gone (stop, or run) when the wait ends.
            const Clock::time_point deadline = m_delayed.begin()->first;
            m_wake.wait_until(lock, deadline);
        }
    }
}

} // namespace Quenlark
