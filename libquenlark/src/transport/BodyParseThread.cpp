#include "transport/BodyParseThread.h"

#include <algorithm>

namespace quenlark::transport {

bool BodyParseThread::start() {
    return m_thread.start([this] { run(); });
}

BodyParseThread::~BodyParseThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    m_thread.join();
}

// The thread: parses what has arrived of the body followed, in steps of what
// came meanwhile (at most a megabyte, so an end waits little), until stopped.
void BodyParseThread::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_stop && !(m_parser && !m_ending && m_arrived > m_taken)) {
            m_waiting = true;
            m_work.wait(lock);
            m_waiting = false;
        }
        if (m_stop)
            return;
        shape::ShapeBodyParser *parser = m_parser;
        char *body = m_body;
        const size_t upTo = std::min(m_arrived, m_taken + maxStepBytes);
        m_busy = true;
        lock.unlock();
        parser->advance(body, upTo); // catches what it throws: records it for finish()
        lock.lock();
        m_busy = false;
        m_taken = upTo;
        if (m_ending)
            m_idle.notify_all();
    }
}

bool BodyParseThread::Follow::begin(const HttpResponse &head, char *body, size_t length) {
    if (head.status != 200 || length < m_thread.m_fromBytes)
        return false;
    // Rows of the shapes are rarely shorter: a body of shorter messages grows
    // its list on the parse thread.
    constexpr size_t bytesPerMessage = 512;
    m_parser.reserve(body, length / bytesPerMessage);
    std::lock_guard lock(m_thread.m_mutex);
    m_thread.m_parser = &m_parser;
    m_thread.m_body = body;
    m_thread.m_arrived = m_thread.m_taken = 0;
    m_thread.m_ending = false;
    return true;
}

void BodyParseThread::Follow::arrived(size_t bytes) {
    bool wake;
    {
        std::lock_guard lock(m_thread.m_mutex);
        m_thread.m_arrived = bytes;
        wake = m_thread.m_waiting && bytes - m_thread.m_taken >= wakeStepBytes;
    }
    if (wake)
        m_thread.m_work.notify_one();
}

void BodyParseThread::Follow::end() {
    std::unique_lock lock(m_thread.m_mutex);
    m_thread.m_ending = true;
    m_thread.m_idle.wait(lock, [&] { return !m_thread.m_busy; });
    m_thread.m_parser = nullptr;
    m_thread.m_body = nullptr;
    m_thread.m_ending = false;
}

} // namespace quenlark::transport
