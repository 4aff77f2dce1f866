#include "NativeSession.h"

#include "JsonValue.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace quenlark::session {

namespace {

constexpr std::size_t kReadBufferSize = 8192;
// Without a pidfd the child's end is found by reaping at these periods (capturing, attached).
constexpr int kCapturePollMs = 100;
constexpr int kParkedSleepMs = 50;
// While attached and quiet, the reader still looks now and then: at the journal's count, for
// output the client read before the reader saw the master readable (both wait on it and the
// first to run takes it), and at the foreground group. The first look comes half a second
// after the checks that followed the last output, each later one twice as long after the one
// before, up to a minute apart.
constexpr int kQuietLookMs = 500;
constexpr int kQuietLookMaxMs = 64000;
// Checks after output: one at once (or when the interval allows), one an interval later, for
// the group the output announced (a command line's echo comes before its job takes the terminal).
constexpr int kChecksAfterOutput = 2;
// The first of them waits this long after the output: a shell writes just before it forks a job,
// and the job's leader takes the terminal before it runs its program, so a look at once would
// find the shell's copy where the program is a moment later (and a group is reported once).
constexpr int kOutputSettleMs = 100;

// A descriptor that turns readable when the process ends, or -1 (no pidfds on this kernel).
// pidfd_open gives it close-on-exec.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

bool readyOrGone(short revents) { return (revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0; }

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

std::string_view stateLabel(SessionState state) {
    switch (state) {
    case SessionState::Creating: return "creating";
    case SessionState::Running: return "running";
    case SessionState::Detached: return "detached";
    case SessionState::Terminated: return "terminated";
    }
    return "terminated";
}

std::optional<std::string_view> keySequence(std::string_view name) {
    struct Key {
        std::string_view name;
        std::string_view bytes;
    };
    static constexpr Key keys[] = {
        {"Enter", "\r"},       {"Tab", "\t"},           {"Backspace", "\x7f"},    {"Escape", "\x1b"},
        {"ArrowUp", "\x1b[A"}, {"ArrowDown", "\x1b[B"}, {"ArrowRight", "\x1b[C"}, {"ArrowLeft", "\x1b[D"},
    };
    for (const Key &k : keys)
        if (k.name == name)
            return k.bytes;
    return std::nullopt;
}

NativeSession::NativeSession(CreateOptions &options)
    : m_id(options.id), m_title(options.title ? *options.title : options.id), m_shell(options.shell),
      m_cwd(options.cwd), m_scrollback(options.scrollbackBytes), m_sink(std::move(options.sink)) {}

Result<std::shared_ptr<NativeSession>> NativeSession::create(CreateOptions options) {
    std::shared_ptr<NativeSession> session;
    try {
        session.reset(new NativeSession(options));
    } catch (const std::bad_alloc &) {
        return fail(Error::OutOfMemory);
    }
    auto pty = Pty::spawn({options.shell, options.command, options.cwd, options.env, options.rows, options.cols});
    if (!pty)
        return std::unexpected(pty.error());
    session->m_pty = std::move(*pty);
    session->m_foreground.emplace(session->m_pty->pid());
    // The child is not reaped before the reader runs, so its pid still names it here.
    session->m_childExit = openPidfd(session->m_pty->pid());
    NativeSession *self = session.get();
    session->m_pty->setExitObserver([self](pid_t pid, int status) { self->onPtyExited(pid, status); });
    if (pipe2(session->m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        session->m_wake[0] = session->m_wake[1] = -1;
    }
    try {
        session->m_reader = std::thread([self] { self->readerLoop(); });
    } catch (const std::system_error &) {
        // Nobody reads this child any more; close the master and leave it unsignalled
        // (it sees a hang-up).
        session->m_stopRequested = true;
        session->m_pty->close();
        {
            std::lock_guard lock(session->m_lock);
            session->m_state = SessionState::Terminated;
        }
        return fail(Error::SystemResources);
    }
    return session;
}

NativeSession::~NativeSession() {
    m_stopRequested = true;
    wakeReader();
    if (m_pty && state() != SessionState::Terminated)
        terminate();
    if (m_reader.joinable())
        m_reader.join();
    if (m_pty)
        m_pty->close();
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
    if (m_childExit >= 0)
        ::close(m_childExit);
}

SessionState NativeSession::state() const {
    std::lock_guard lock(m_lock);
    return m_state;
}

bool NativeSession::shouldCapture() const {
    std::lock_guard lock(m_lock);
    return m_state == SessionState::Creating || m_state == SessionState::Detached;
}

std::optional<int> NativeSession::exitStatus() const {
    std::lock_guard lock(m_lock);
    return m_exitStatus;
}

// Without the wake pipe (attach, detach and destruction could not cut a wait short) or the
// pidfd, the reader's waits are bounded.
bool NativeSession::waitsUntilWoken() const { return m_childExit >= 0 && m_wake[0] >= 0; }

// A pidfd that is ready with nothing to reap (the child was reaped elsewhere) would stay ready:
// the reader goes back to reaping at its periods.
void NativeSession::dropChildExitFd() {
    if (m_childExit >= 0)
        ::close(std::exchange(m_childExit, -1));
}

void NativeSession::wakeReader() {
    if (m_wake[1] >= 0) {
        char b = 1;
        (void)!::write(m_wake[1], &b, 1);
    }
}

void NativeSession::drainWake() {
    char buf[64];
    while (m_wake[0] >= 0 && ::read(m_wake[0], buf, sizeof buf) > 0) {
    }
}

void NativeSession::readerLoop() {
    char buffer[kReadBufferSize];
    for (;;) {
        if (m_stopRequested)
            return;
        if (shouldCapture()) {
            m_readerParked = false;
            // The next attachment starts with a look at the foreground group.
            m_foregroundChecksDue = kChecksAfterOutput;
            m_journalSeen = 0;
            m_masterHungUp = false;
            m_quietLookMs = kQuietLookMs;
            // poll leaves out negative descriptors: a missing wake pipe or pidfd.
            struct pollfd fds[3] = {{m_pty->master(), POLLIN, 0}, {m_wake[0], POLLIN, 0}, {m_childExit, POLLIN, 0}};
            int n = poll(fds, 3, waitsUntilWoken() ? -1 : kCapturePollMs);
            if (n < 0 && errno != EINTR)
                break;
            if (n > 0 && fds[1].revents)
                drainWake();
            bool readable = n > 0 && readyOrGone(fds[0].revents);
            if (!readable) {
                if (m_childExit < 0 || (n > 0 && fds[2].revents)) {
                    if (auto status = m_pty->reapExited()) {
                        markTerminated(status);
                        return;
                    }
                    dropChildExitFd();
                }
                continue;
            }
            if (!shouldCapture()) {
                m_readerParked = true;
                continue;
            }
            auto got = m_pty->read(buffer, sizeof buffer);
            if (!got)
                break;
            if (*got == 0) {
                markTerminated(std::nullopt);
                return;
            }
            std::lock_guard lock(m_lock);
            m_scrollback.append(std::string_view(buffer, *got));
            continue;
        }
        if (auto status = m_pty->reapExited()) {
            markTerminated(status);
            return;
        }
        if (state() == SessionState::Terminated)
            return;
        m_readerParked = true;
        waitWhileAttached();
    }
    markTerminated(std::nullopt);
}

// One pass of the reader while a client is attached: the foreground check when one is due,
// then one wait for the child's end, the wake pipe, output, or the next check.
void NativeSession::waitWhileAttached() {
    std::uint64_t journal = 0;
    {
        std::lock_guard lock(m_lock);
        journal = m_journal.bytesWritten();
    }
    if (!waitsUntilWoken()) // woken by nothing but time: look at every interval
        m_foregroundChecksDue = std::max(m_foregroundChecksDue, 1);
    std::int64_t now = nowMs();
    if (m_foregroundChecksDue > 0 && now >= m_nextForegroundPollMs) {
        --m_foregroundChecksDue;
        if (journal != m_journalSeen) // more output since the last check: look again after it
            m_foregroundChecksDue = std::max(m_foregroundChecksDue, 1);
        m_journalSeen = journal;
        pollForegroundChange();
        now = nowMs();
    }
    // While checks are due the master is left out: it stays readable until the client reads,
    // and the next check comes anyway.
    const bool watchOutput = m_foregroundChecksDue == 0 && !m_masterHungUp;
    int timeout = m_quietLookMs;
    if (m_foregroundChecksDue > 0)
        timeout =
            static_cast<int>(std::clamp<std::int64_t>(m_nextForegroundPollMs - now, 0, kForegroundPollIntervalMs));
    if (!waitsUntilWoken())
        timeout = std::min(timeout, kParkedSleepMs);
    struct pollfd fds[3] = {
        {m_wake[0], POLLIN, 0}, {m_childExit, POLLIN, 0}, {watchOutput ? m_pty->master() : -1, POLLIN, 0}};
    const int n = poll(fds, 3, timeout);
    if (n <= 0) {
        if (n == 0 && m_foregroundChecksDue == 0 && waitsUntilWoken()) {
            std::uint64_t written = 0;
            {
                std::lock_guard lock(m_lock);
                written = m_journal.bytesWritten();
            }
            if (written != m_journalSeen) {
                noteOutput();
            } else {
                pollForegroundChange();
                m_quietLookMs = std::min(m_quietLookMs * 2, kQuietLookMaxMs);
            }
        }
        return;
    }
    if (fds[0].revents)
        drainWake();
    if (fds[1].revents && !m_pty->reapExited())
        dropChildExitFd();
    if (readyOrGone(fds[2].revents)) {
        noteOutput();
        if (!(fds[2].revents & POLLIN))
            m_masterHungUp = true;
    }
}

void NativeSession::noteOutput() {
    m_foregroundChecksDue = kChecksAfterOutput;
    m_quietLookMs = kQuietLookMs;
    m_nextForegroundPollMs = std::max(m_nextForegroundPollMs, nowMs() + kOutputSettleMs);
}

void NativeSession::pollForegroundChange() {
    std::int64_t now = nowMs();
    if (now < m_nextForegroundPollMs)
        return;
    m_nextForegroundPollMs = now + kForegroundPollIntervalMs;
    auto result = m_foreground->poll(m_pty->master());
    if (!result || !*result)
        return; // a failed poll loses that change; the next new group is reported
    SessionEvent event;
    event.kind = SessionEvent::Kind::ForegroundChanged;
    event.sessionId = m_id;
    event.pid = (*result)->pid;
    event.comm = std::move((*result)->comm);
    event.argv = std::move((*result)->argv);
    emitEvent(event);
}

void NativeSession::onPtyExited(pid_t pid, int rawStatus) {
    SessionEvent event;
    event.kind = SessionEvent::Kind::Exited;
    event.sessionId = m_id;
    event.pid = pid;
    if (WIFEXITED(rawStatus))
        event.exitCode = WEXITSTATUS(rawStatus);
    if (WIFSIGNALED(rawStatus))
        event.signal = WTERMSIG(rawStatus);
    emitEvent(event);
}

void NativeSession::markTerminated(std::optional<int> status) {
    std::lock_guard lock(m_lock);
    foldJournal();
    m_state = SessionState::Terminated;
    if (!m_exitStatus)
        m_exitStatus = status;
}

void NativeSession::emitEvent(const SessionEvent &event) {
    if (m_sink)
        m_sink->emit(event);
}

Result<NativeSession::Attachment> NativeSession::attachFd() {
    {
        std::lock_guard lock(m_lock);
        if (m_state == SessionState::Terminated)
            return fail(Error::SessionTerminated);
        if (m_state == SessionState::Running)
            return fail(Error::AlreadyAttached);
        m_state = SessionState::Running;
    }
    // The history is copied only once the reader has stopped, so output it consumed between
    // the state change and its parking is in the copy and reaches the client.
    wakeReader();
    for (int i = 0; i < 500 && !m_readerParked; ++i) // 500 ms at most
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Attachment attachment;
    attachment.master = m_pty->master();
    try {
        std::lock_guard lock(m_lock);
        attachment.history = m_scrollback.snapshot();
        // Without a journal the attach still works; only what the client shows is not kept.
        if (auto journal = OutputJournal::create(m_scrollback.capacity())) {
            attachment.journal = fcntl(journal->fd(), F_DUPFD_CLOEXEC, 0);
            if (attachment.journal >= 0)
                m_journal = std::move(*journal);
        }
    } catch (const std::bad_alloc &) {
        if (attachment.journal >= 0)
            ::close(attachment.journal);
        detach();
        return fail(Error::OutOfMemory);
    }
    return attachment;
}

void NativeSession::foldJournal() {
    if (!m_journal.valid())
        return;
    try {
        m_scrollback.append(m_journal.contents());
    } catch (const std::bad_alloc &) {
        // The attachment's output is lost from the history; the session goes on.
    }
    m_journal = OutputJournal();
}

Result<void> NativeSession::detach() {
    {
        std::lock_guard lock(m_lock);
        if (m_state == SessionState::Terminated)
            return fail(Error::SessionTerminated);
        if (m_state != SessionState::Running)
            return {};
        // Before the reader reads the master again, so the history keeps the order of output.
        foldJournal();
        m_state = SessionState::Detached;
        m_readerParked = false;
    }
    wakeReader();
    return {};
}

void NativeSession::terminate() {
    m_pty->terminate();
    std::optional<int> status;
    for (int i = 0; i < 20 && !status; ++i) {
        status = m_pty->reapExited();
        if (!status)
            sleepMs(10);
    }
    if (!status) {
        m_pty->kill();
        for (int i = 0; i < 10 && !status; ++i) {
            status = m_pty->reapExited();
            if (!status)
                sleepMs(10);
        }
    }
    markTerminated(status);
    wakeReader();
}

Result<void> NativeSession::send(std::string_view text, bool enter) {
    if (auto ok = m_pty->write(text); !ok)
        return ok;
    if (enter)
        return m_pty->write("\r");
    return {};
}

Result<void> NativeSession::sendKey(std::string_view name) {
    auto bytes = keySequence(name);
    if (!bytes)
        return fail(Error::UnknownKey);
    return m_pty->write(*bytes);
}

Result<void> NativeSession::resize(std::uint16_t cols, std::uint16_t rows) { return m_pty->resize(cols, rows); }

Result<std::string> NativeSession::capture(std::size_t lines) const {
    try {
        std::lock_guard lock(m_lock);
        if (!m_journal.valid())
            return m_scrollback.captureLastLines(lines);
        return ScrollbackBuffer::lastLines(m_scrollback.snapshot() + m_journal.contents(), lines);
    } catch (const std::bad_alloc &) {
        return fail(Error::OutOfMemory);
    }
}

std::string NativeSession::infoJson() const {
    std::lock_guard lock(m_lock);
    JsonObjectWriter w;
    w.string("id", m_id)
        .string("title", m_title)
        .integer("pid", m_pty->pid())
        .string("state", stateLabel(m_state))
        .optionalString("cwd", m_cwd ? &*m_cwd : nullptr)
        .optionalString("shell", m_shell ? &*m_shell : nullptr)
        .integer("scrollbackBytes", static_cast<std::int64_t>(m_scrollback.capacity()));
    if (m_exitStatus)
        w.integer("exitStatus", *m_exitStatus);
    else
        w.null("exitStatus");
    return std::move(w).finish();
}

} // namespace quenlark::session
