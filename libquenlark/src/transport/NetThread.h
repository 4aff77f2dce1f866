// A joinable thread of the network transport, started with a 16 MiB stack.
#pragma once

#include <functional>
#include <pthread.h>

namespace quenlark::transport {

class NetThread {
public:
    NetThread() = default;
    ~NetThread(); // joins if still running
    NetThread(const NetThread &) = delete;
    NetThread &operator=(const NetThread &) = delete;

    // False when the thread could not be started.
    bool start(std::function<void()> body);
    void join();
    bool joinable() const { return m_started; }

private:
    static void *trampoline(void *argument);

    pthread_t m_thread{};
    bool m_started = false;
};

} // namespace quenlark::transport
