// PtyProcess: one child running on its own pseudo-terminal, with the I/O
// thread that moves bytes between the pty master and two bounded buffers.
//
// Threads: the I/O thread reads the master into the inbound buffer (it stops
// reading while the buffer is full) and writes the outbound buffer without
// blocking anyone; it calls `onActivity` when output arrives in an empty
// buffer, at end of output, when the child ends, and while the child is gone
// but others still hold its terminal open, every few hundred milliseconds (so
// the owner can give up waiting for the rest). Nothing else wakes the owner:
// an idle child costs no wake-ups. Everything else is the main thread's. The
// mutex guards the two buffers and the flags, and is never held across I/O.
#pragma once

#include "ChildCommand.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace qlt {

class PtyProcess {
public:
    static std::expected<std::unique_ptr<PtyProcess>, std::string> spawn(const ChildSpec &spec, int rows, int cols,
                                                                         std::function<void()> onActivity);
    ~PtyProcess(); // hangs the child up and reaps it
    PtyProcess(const PtyProcess &) = delete;
    PtyProcess &operator=(const PtyProcess &) = delete;

    // Queues input for the child; never blocks. Input beyond 64 MiB that the
    // child has not read yet is dropped.
    void write(std::string_view bytes);
    void resize(int rows, int cols, int widthPx, int heightPx);
    // Appends up to `max` bytes of child output to `out`; returns the count.
    size_t takeOutput(std::string &out, size_t max);
    // True once the master reported end of output and everything was taken.
    bool outputEnded();
    // Reaps the child without blocking; its wait status once it has ended.
    std::optional<int> pollExit();
    // True once the I/O thread saw the child end (it may not be reaped yet).
    bool childEnded() const { return m_childEnded.load(); }
    // Stops the I/O thread and closes the master (after the child ended).
    void close();

    pid_t pid() const { return m_pid; }
    int masterFd() const { return m_master; }

private:
    PtyProcess() = default;
    void ioLoop();
    void wakeIoThread();

    int m_master = -1;
    int m_wakeFd = -1;
    int m_pidFd = -1; // readable once the child ended; -1 where the kernel has none
    pid_t m_pid = -1;
    std::atomic<bool> m_childEnded{false};
    bool m_reaped = false;
    int m_status = 0;
    std::function<void()> m_onActivity;
    std::thread m_thread;

    std::mutex m_mutex; // guards the fields below
    std::string m_inbound;
    size_t m_inboundHead = 0; // bytes of m_inbound already taken
    std::string m_outbound;
    bool m_eof = false;
    bool m_stop = false;
};

} // namespace qlt
