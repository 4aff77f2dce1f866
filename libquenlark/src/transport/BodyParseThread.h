// A thread beside a shape poller's that parses a large response body while the
// poller reads the rest of it (shape::ShapeBodyParser): whole elements are
// parsed as their bytes arrive, so that little is left to parse once the last
// byte is there. Reading a body is work of its own (copies, fresh pages), so
// the two overlap only on two threads. Nothing is queued any sooner: the
// poller takes the messages once the whole body is read and parsed, and a
// response refused at its end leaves no row behind.
//
// Threads: start, the destructor and a Follow's calls are the poller's (the
// Follow's through the HTTP exchange); advancing the parser is this thread's,
// from a Follow's begin until its end. The parser is used by one thread at a
// time, ordered by the mutex: this one until the end, the poller's after it.
#pragma once

#include "shape/ShapeMessages.h"
#include "transport/HttpClient.h"
#include "transport/NetThread.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace quenlark::transport {

class BodyParseThread {
public:
    // Bodies below `fromBytes` are parsed once whole: a hand-over would cost
    // about as much as their parse.
    explicit BodyParseThread(size_t fromBytes) : m_fromBytes(fromBytes) {}
    ~BodyParseThread(); // stops the thread and joins it
    BodyParseThread(const BodyParseThread &) = delete;
    BodyParseThread &operator=(const BodyParseThread &) = delete;

    // False when the thread could not be started (then it follows nothing).
    bool start();

    // One exchange's body offered to the thread, parsed with `parser` as it
    // arrives when the response is a 200 with at least `fromBytes` of body.
    class Follow final : public BodyObserver {
    public:
        Follow(BodyParseThread &thread, shape::ShapeBodyParser &parser) : m_thread(thread), m_parser(parser) {}
        bool begin(const HttpResponse &head, char *body, size_t length) override;
        void arrived(size_t bytes) override;
        void end() override;

    private:
        BodyParseThread &m_thread;
        shape::ShapeBodyParser &m_parser;
    };

private:
    void run();

    // The thread, waiting, is woken once this much more has arrived: about one
    // read, so that it follows closely at a few wake-ups per megabyte.
    static constexpr size_t wakeStepBytes = 64 * 1024;
    // One step parses at most this much, so that an end waits for little.
    static constexpr size_t maxStepBytes = 1024 * 1024;

    const size_t m_fromBytes;
    std::mutex m_mutex;
    std::condition_variable m_work; // bytes to parse, or the stop
    std::condition_variable m_idle; // the parse in progress is done
    // Guarded by m_mutex: the body followed (none while m_parser is null).
    shape::ShapeBodyParser *m_parser = nullptr;
    char *m_body = nullptr;
    size_t m_arrived = 0;   // bytes of it there
    size_t m_taken = 0;     // bytes of it handed to the parser
    bool m_ending = false;  // the read is over: start no more parsing
    bool m_busy = false;    // the thread is advancing the parser
    bool m_waiting = false; // the thread waits on m_work
    bool m_stop = false;
    NetThread m_thread;
};

} // namespace quenlark::transport
