#include "transport/NetThread.h"

#include <memory>

namespace quenlark::transport {

namespace {
constexpr size_t stackBytes = 16 * 1024 * 1024;
}

NetThread::~NetThread() { join(); }

void *NetThread::trampoline(void *argument) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()> *>(argument));
    (*body)();
    return nullptr;
}

bool NetThread::start(std::function<void()> body) {
    if (m_started)
        return false;
    auto *heapBody = new (std::nothrow) std::function<void()>(std::move(body));
    if (!heapBody)
        return false;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    const int result = pthread_create(&m_thread, &attributes, &NetThread::trampoline, heapBody);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete heapBody;
        return false;
    }
    m_started = true;
    return true;
}

void NetThread::join() {
    if (!m_started)
        return;
    pthread_join(m_thread, nullptr);
    m_started = false;
}

} // namespace quenlark::transport
