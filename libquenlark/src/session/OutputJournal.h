// What an attached client reads from a session's terminal, kept for the daemon: a ring of raw
// bytes in a memory file that the daemon makes at attach and passes with the master.
//
// While a client is attached it, not the daemon, reads the master; without the journal the
// session's history would stop at the attach, and the next client would be shown only what came
// while nobody was attached. The client records every read here before it shows it, so a client
// that is killed loses nothing the daemon could have kept; the daemon folds the journal into the
// history when the attachment ends, and reads it for captures meanwhile.
//
// One writer (the attached client) and one reader (the daemon), in two processes. The only
// shared state is the count of bytes ever written, stored after the bytes it covers; the reader
// takes positions from its own capacity, never from the shared page, so a writer that scribbles
// on the header can spoil the journal's text but not the daemon's memory.
#pragma once

#include "Error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/uio.h>

namespace quenlark::session {

class OutputJournal {
public:
    // The daemon's side: a new, empty journal of `capacity` bytes (at least 1). Failures: the
    // memory file's errors ("SystemResources", "OutOfMemory", ...).
    static Result<OutputJournal> create(std::size_t capacity);
    // The client's side: maps the journal behind `fd`, which it then owns (closed here, also on
    // failure). Failures: "InvalidArguments" when the file is not a journal.
    static Result<OutputJournal> open(int fd);

    OutputJournal() = default;
    OutputJournal(OutputJournal &&other) noexcept;
    OutputJournal &operator=(OutputJournal &&other) noexcept;
    OutputJournal(const OutputJournal &) = delete;
    OutputJournal &operator=(const OutputJournal &) = delete;
    ~OutputJournal();

    bool valid() const { return m_map != nullptr; }
    // The memory file, for passing to the client; -1 on the client's side.
    int fd() const { return m_fd; }
    std::size_t capacity() const { return m_capacity; }

    // Writer: adds bytes as the newest (the oldest drop once the ring is full).
    void append(std::string_view bytes);
    // Writer: the first `total` bytes of the spans, in order.
    void append(const iovec *spans, int count, std::size_t total);

    // Reader: the bytes held, oldest first. Bytes the writer overwrote during the copy are left
    // out, so the text is always a true suffix of what was written.
    std::string contents() const;
    // Reader: how many bytes the writer has recorded so far (0 without a journal). It moves
    // whenever the attached client has read output, so the daemon learns of output it did not
    // see itself.
    std::uint64_t bytesWritten() const { return m_map ? written() : 0; }

private:
    void reset();
    std::uint64_t written() const;

    void *m_map = nullptr;
    std::size_t m_mapSize = 0;
    std::size_t m_capacity = 0;
    int m_fd = -1;
};

} // namespace quenlark::session
