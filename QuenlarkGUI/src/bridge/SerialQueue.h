#pragma once
// SerialQueue: one dedicated worker thread that runs posted work one item at a
// time, in posting order, plus work delayed until a deadline. The store hub's
// event queue ("quenlark.store.events") is one. stop() runs nothing further and
// joins the thread; it must not be called from the queue's own thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace Quenlark {

class SerialQueue {
public:
    using Work = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const std::string &label() const { return m_label; }
    // False once stopped (the work is dropped).
    bool post(Work work);
    bool postAfter(Clock::duration delay, Work work);
    void stop();
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    const std::string m_label;
    std::mutex m_lock; // guards the three fields below
    std::condition_variable m_wake;
    std::deque<Work> m_ready;
    std::multimap<Clock::time_point, Work> m_delayed;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace Quenlark
