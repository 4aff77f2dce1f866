#include "AttachClient.h"

#include "session/Base64.h"
#include "session/JsonValue.h"
#include "session/Protocol.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace quenlark::connect {

using session::fail;
using session::failErrno;

namespace {

// Terminal attributes saved while raw mode is in force; read by the signal handlers.
struct termios g_savedTermios;
volatile sig_atomic_t g_haveSavedTermios = 0;
int g_savedTermiosFd = -1;
std::atomic<bool> g_winch{false};

void winchHandler(int) { g_winch = true; }

void exitRestoreHandler(int sig) {
    restoreTermios();
    signal(sig, SIG_DFL);
    raise(sig);
}

void ignoreHandler(int) {}

void installHandler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(sig, &sa, nullptr);
}

} // namespace

Result<void> writeAllFd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                struct pollfd p {
                    fd, POLLOUT, 0
                };
                poll(&p, 1, 1000);
                continue;
            }
            return failErrno(errno);
        }
        if (n == 0)
            return fail(Error::WriteZero);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

session::ClientOptions clientOptions(const std::string &socketPath, bool spawnDaemon) {
    session::ClientOptions options;
    options.socketPath = [socketPath] { return socketPath; };
    if (spawnDaemon) {
        options.daemonCommand = []() -> std::optional<session::DaemonCommand> {
            char self[4096];
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            if (n <= 0)
                return std::nullopt;
            const std::string exe(self, static_cast<std::size_t>(n));
            return session::DaemonCommand{exe.substr(0, exe.rfind('/')) + "/quenlark-session-daemon", std::nullopt};
        };
    }
    return options;
}

AttachOutcome readAttachReply(std::string_view reply) {
    AttachOutcome outcome;
    auto parsed = session::parseJson(reply);
    if (!parsed || !parsed->isObject() || parsed->member("error"))
        return outcome;
    const session::JsonValue *result = parsed->member("result");
    if (!result || !result->isObject())
        return outcome;
    outcome.failed = false;
    const session::JsonValue *replay = result->member("replayBase64");
    if (replay && replay->kind == session::JsonValue::Kind::String)
        outcome.replay = session::base64Decode(replay->text).value_or(std::string());
    return outcome;
}

Result<void> enterRawMode(int fd) {
    struct termios attrs;
    if (tcgetattr(fd, &attrs) != 0) {
        if (errno == ENOTTY)
            return {};
        return failErrno(errno);
    }
    g_savedTermios = attrs;
    g_savedTermiosFd = fd;
    g_haveSavedTermios = 1;
    attrs.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    attrs.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    attrs.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    if (tcsetattr(fd, TCSAFLUSH, &attrs) != 0) {
        g_haveSavedTermios = 0;
        return failErrno(errno);
    }
    return {};
}

void restoreTermios() {
    if (!g_haveSavedTermios)
        return;
    tcsetattr(g_savedTermiosFd, TCSAFLUSH, &g_savedTermios);
    g_haveSavedTermios = 0;
}

void installSignalHandlers() {
    installHandler(SIGWINCH, winchHandler);
    installHandler(SIGHUP, exitRestoreHandler);
    installHandler(SIGPIPE, exitRestoreHandler);
    installHandler(SIGQUIT, exitRestoreHandler);
}

void installEarlySigpipeHandler() { installHandler(SIGPIPE, ignoreHandler); }

bool replayAsksTheTerminal(std::string_view replay) {
    for (std::size_t at = 0; (at = replay.find('\x1b', at)) != std::string_view::npos; ++at) {
        if (at + 1 >= replay.size())
            break;
        if (replay[at + 1] == ']') {
            // OSC 4/10/11/12 ... ;? asks for a colour.
            const std::size_t end = replay.find_first_of("\x07\x1b", at + 2);
            const std::string_view body = replay.substr(at + 2, end == std::string_view::npos ? end : end - at - 2);
            if (body.find(";?") != std::string_view::npos)
                return true;
            continue;
        }
        if (replay[at + 1] != '[')
            continue;
        // CSI: parameter bytes, intermediates, then the final byte.
        std::size_t i = at + 2;
        while (i < replay.size() && replay[i] >= 0x30 && replay[i] <= 0x3f)
            ++i;
        const std::size_t intermediates = i;
        while (i < replay.size() && replay[i] >= 0x20 && replay[i] <= 0x2f)
            ++i;
        if (i >= replay.size())
            break;
        const char final = replay[i];
        const std::string_view params = replay.substr(at + 2, intermediates - at - 2);
        const std::string_view between = replay.substr(intermediates, i - intermediates);
        if (between.empty() && (final == 'n' || final == 'c'))
            return true; // DSR, CPR, DA1, DA2, DA3
        if (between == "$" && final == 'p')
            return true; // DECRQM
        if (between.empty() && final == 't' && !params.empty() && params[0] >= '1' && params[0] <= '2')
            return true; // window and text-area reports (11, 13, 14, 18, 19, 21 ...)
    }
    return false;
}

Result<std::string> settleReplayAnswers(int in, int out, std::string_view replay, std::chrono::milliseconds limit) {
    std::size_t expected = 1;
    for (std::size_t at = 0; (at = replay.find(kStatusRequest, at)) != std::string_view::npos;
         at += kStatusRequest.size())
        ++expected;
    if (auto asked = writeAllFd(out, kStatusRequest); !asked)
        return std::unexpected(asked.error());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string read;
    std::size_t searched = 0;
    for (;;) {
        // Each answer ends where the next search starts, so one answer is never counted twice.
        for (std::size_t at; (at = read.find(kStatusAnswer, searched)) != std::string::npos;) {
            searched = at + kStatusAnswer.size();
            if (--expected == 0)
                return read.substr(searched);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return read; // no answer: none of it was an answer either
        struct pollfd p {
            in, POLLIN, 0
        };
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failErrno(errno);
        if (n == 0)
            continue;
        char piece[4096];
        const ssize_t got = ::read(in, piece, sizeof piece);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return read; // the input ended; the relay finds out
        read.append(piece, static_cast<std::size_t>(got));
    }
}

void sendResize(session::Client &client, std::string_view sessionId) {
    struct winsize ws {};
    if (ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return;
    session::JsonObjectWriter params;
    params.string("sessionId", sessionId).integer("cols", ws.ws_col).integer("rows", ws.ws_row);
    // Its answer is awaited (briefly, see ConnectMain) so resizes stay in order.
    (void)client.request(session::protocol::method::SessionResize, std::move(params).finish());
}

namespace {

enum class MasterRead { More, Ended, Failed };

// The session's output on its way to the terminal: a ring of kRelayBufferSize bytes, filled by
// the relay from the master and emptied by the output thread into the terminal, so reading one
// pseudo-terminal and writing the other run on two processors side by side. One producer, one
// consumer: each side moves only its own count.
class OutputRing {
public:
    std::size_t pending() const { return m_tail.load() - m_head.load(); }
    std::size_t room() const { return kRelayBufferSize - pending(); }
    // The free space (or the pending bytes) as at most two spans, in order.
    int freeSpans(iovec spans[2]) { return spansOf(m_tail.load(), room(), spans); }
    int pendingSpans(iovec spans[2]) { return spansOf(m_head.load(), pending(), spans); }
    void produced(std::size_t n) { m_tail.fetch_add(n); }
    void consumed(std::size_t n) { m_head.fetch_add(n); }

private:
    int spansOf(std::size_t from, std::size_t length, iovec spans[2]) {
        const std::size_t at = from % kRelayBufferSize;
        const std::size_t first = std::min(length, kRelayBufferSize - at);
        spans[0] = {m_bytes + at, first};
        spans[1] = {m_bytes, length - first};
        return spans[1].iov_len > 0 ? 2 : 1;
    }

    char m_bytes[kRelayBufferSize];
    std::atomic<std::size_t> m_head{0}; // counts of bytes ever consumed / produced
    std::atomic<std::size_t> m_tail{0};
};

// Reads what the master holds into the ring: one read that may wait (poll said it is readable),
// then, while the master reports more and there is room, reads that cannot wait. A
// pseudo-terminal hands over at most a few KiB per read.
MasterRead gatherMaster(int master, OutputRing &ring, session::OutputJournal *journal, int &error) {
    for (bool first = true;; first = false) {
        if (!first) {
            int available = 0;
            if (ioctl(master, FIONREAD, &available) != 0 || available <= 0)
                return MasterRead::More;
        }
        iovec spans[2];
        const int count = ring.freeSpans(spans);
        ssize_t got = readv(master, spans, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (errno == EIO || errno == EAGAIN)
                return MasterRead::Ended;
            error = errno;
            return MasterRead::Failed;
        }
        if (got == 0)
            return MasterRead::Ended;
        // Kept for the daemon before the output thread may show it.
        if (journal)
            journal->append(spans, count, static_cast<std::size_t>(got));
        ring.produced(static_cast<std::size_t>(got));
        if (ring.room() < 4096)
            return MasterRead::More;
    }
}

// Writes the ring into the terminal on a thread of its own. It sleeps while the ring is empty;
// the relay wakes it after each read, and it wakes the relay through `wakeFd` when the relay
// waits for room or when it stops. It stops on a write error, when the terminal hangs up, or
// once the ring is empty after `finish`.
class OutputWriter {
public:
    // `writesInline`: `out` does not block, so the relay may write to it too.
    OutputWriter(OutputRing &ring, int out, bool writesInline)
        : m_ring(ring), m_out(out), m_writesInline(writesInline) {
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~OutputWriter() {
        // Left on an error: what is still in the ring is dropped, not waited for.
        m_abandon.store(true);
        finish();
        if (m_wake >= 0)
            close(m_wake);
    }
    bool start() {
        if (m_wake < 0)
            return false;
        // Signals stay with the relay's thread, whose poll they must interrupt (a window change).
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        m_thread = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return true;
    }
    int wakeFd() const { return m_wake; }
    // The relay stored more bytes. While the thread sleeps on an empty ring and the terminal
    // takes them without waiting, the relay writes them itself (the sleeping thread cannot
    // leave its wait while the relay holds the mutex): no hand-over per read of the master.
    // What the terminal does not take at once is left to the thread.
    void produced() {
        if (!m_idle.load())
            return;
        std::lock_guard lock(m_mutex);
        if (m_writesInline && m_idle.load() && !m_finish) {
            for (;;) {
                iovec spans[2];
                const int count = m_ring.pendingSpans(spans);
                if (spans[0].iov_len == 0)
                    return; // all taken; the thread sleeps on
                const ssize_t n = writev(m_out, spans, count);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break; // full (or failed): the thread waits for the terminal, or finds the error
                m_ring.consumed(static_cast<std::size_t>(n));
            }
        }
        m_changed.notify_one();
    }
    // The relay waits for room: the next write that frees some wakes it. True when there is
    // room already (or the writer stopped), so the relay need not wait.
    bool wantRoom() {
        m_wantRoom.store(true);
        if (m_ring.room() >= 4096 || m_stopped.load()) {
            m_wantRoom.store(false);
            return true;
        }
        return false;
    }
    void clearWake() {
        std::uint64_t count;
        (void)!read(m_wake, &count, sizeof count);
    }
    bool stopped() const { return m_stopped.load(); }
    // What ended the writer early: a write error, or a terminal that went away (no error).
    Result<void> outcome() const { return m_error ? failErrno(m_error) : Result<void>{}; }
    // Writes what is left and waits for the thread.
    void finish() {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_finish = true;
            m_changed.notify_one();
        }
        m_thread.join();
    }

private:
    void run() {
        while (!m_abandon.load()) {
            if (m_ring.pending() == 0) {
                std::unique_lock lock(m_mutex);
                m_idle.store(true);
                m_changed.wait(lock, [&] { return m_ring.pending() > 0 || m_finish; });
                m_idle.store(false);
                if (m_ring.pending() == 0)
                    break; // finished and drained
            }
            iovec spans[2];
            const int count = m_ring.pendingSpans(spans);
            const ssize_t n = writev(m_out, spans, count);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                struct pollfd p {
                    m_out, POLLOUT, 0
                };
                if (poll(&p, 1, 1000) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                    break; // the terminal is gone
                continue;
            }
            if (n <= 0) {
                m_error = n < 0 ? errno : EIO;
                break;
            }
            m_ring.consumed(static_cast<std::size_t>(n));
            if (m_wantRoom.load() && m_ring.room() >= 4096 && m_wantRoom.exchange(false))
                signal();
        }
        m_stopped.store(true);
        signal();
    }
    void signal() {
        const std::uint64_t one = 1;
        (void)!write(m_wake, &one, sizeof one);
    }

    OutputRing &m_ring;
    const int m_out;
    const bool m_writesInline;
    int m_wake = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finish = false; // guarded by m_mutex
    std::atomic<bool> m_idle{false};
    std::atomic<bool> m_wantRoom{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_abandon{false};
    int m_error = 0; // written before m_stopped is set
};

// A descriptor of our own for the terminal on descriptor 1 that does not block, so a terminal
// that hangs up is noticed while the output thread waits for it. The shell's descriptor 1 is left
// as it is: its blocking mode is shared with every process holding it. -1 when descriptor 1 is
// not a terminal or cannot be opened again; the relay then writes to descriptor 1 itself.
int openOutputNonBlocking() {
    if (!isatty(1))
        return -1;
    return open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

Result<void> relay(int master, int daemon, int out, bool outNonBlocking, session::Client &resizes,
                   std::string_view sessionId, session::OutputJournal *journal) {
    // Allocated once: the relay copies through these and nothing else.
    auto ring = std::make_unique<OutputRing>();
    OutputRing &output = *ring;
    OutputWriter writer(output, out, outNonBlocking);
    if (!writer.start())
        return failErrno(errno);
    // Everything read is written before the relay returns, unless the terminal stopped taking it.
    const auto drained = [&]() -> Result<void> {
        writer.finish();
        return writer.outcome();
    };
    static char input[kInputBufferSize];
    int daemonFd = daemon;
    for (;;) {
        if (g_winch.exchange(false))
            sendResize(resizes, sessionId);
        if (writer.stopped())
            return drained();
        // The master is read only while the ring has room; a terminal that does not keep up
        // holds the session's program back.
        const bool readMaster = output.room() >= 4096 || writer.wantRoom();
        struct pollfd fds[4] = {
            {0, POLLIN, 0}, {readMaster ? master : -1, POLLIN, 0}, {daemonFd, POLLIN, 0}, {writer.wakeFd(), POLLIN, 0}};
        int n = poll(fds, 4, 1000);
        if (n < 0) {
            if (errno == EINTR)
                continue; // a window change interrupts the wait; the next pass forwards it
            return failErrno(errno);
        }
        if (n == 0)
            continue;
        if (fds[3].revents & POLLIN)
            writer.clearWake();
        if (fds[1].revents & POLLIN) {
            int error = 0;
            const MasterRead state = gatherMaster(master, output, journal, error);
            writer.produced();
            // What was read is written out even when the master then ended.
            if (state == MasterRead::Ended)
                return drained();
            if (state == MasterRead::Failed) {
                (void)drained();
                return failErrno(error);
            }
        }
        // A hang-up with input still pending is read to its end first (the read then fails
        // with EIO), so the session's last output is not cut off.
        if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[1].revents & POLLIN))
            return drained();
        if (fds[2].revents) {
            // Notifications are not ours to act on; read them so the daemon never waits on us.
            char sink[4096];
            ssize_t got = read(daemonFd, sink, sizeof sink);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                daemonFd = -1; // poll ignores negative descriptors
        }
        if (fds[0].revents & POLLIN) {
            ssize_t got = read(0, input, sizeof input);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                if (errno == EAGAIN)
                    return drained();
                return failErrno(errno);
            }
            if (got == 0)
                return drained();
            if (auto ok = writeAllFd(master, std::string_view(input, static_cast<std::size_t>(got))); !ok)
                return ok;
        } else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            return drained();
        }
    }
}

} // namespace

Result<void> runLoop(int master, int daemon, session::Client &resizes, std::string_view sessionId,
                     session::OutputJournal *journal) {
    const int own = openOutputNonBlocking();
    auto relayed = relay(master, daemon, own >= 0 ? own : 1, own >= 0, resizes, sessionId, journal);
    if (own >= 0)
        close(own);
    return relayed;
}

} // namespace quenlark::connect
