// One terminal session kept alive by the daemon: a shell in its own pseudo-terminal, the
// output history captured while nobody is attached, the foreground-process tracker, and one
// reader thread.
//
// Who reads the master follows the state: while detached the reader thread captures output
// into the history; while running, the one attached client reads the master itself, records
// what it reads in the attachment's output journal (folded into the history when the
// attachment ends), and the reader only watches for the child's exit and foreground changes.
// Terminated is final.
//
// An idle session costs no wake-ups: the reader sleeps on the master, its wake pipe and a
// pidfd of the child (which becomes readable when the child ends). While attached it looks at
// the foreground group when output comes (the master turning readable, or the journal's count
// moving where the client read the output first) and once more half a second later, then at
// growing intervals (1 s, 2 s, ... up to about a minute) while the terminal stays quiet.
// Without pidfds (kernels before 5.3) the reader falls back to polling for the child's end.
//
// Threads: the reader thread (holds no reference; the destructor joins it), request threads
// (attach, detach, send, resize, capture, terminate), and whichever thread drops the last
// shared_ptr. m_lock guards m_state, m_exitStatus and the history, and is never held while
// calling the sink, sleeping or doing terminal I/O.
#pragma once

#include "Error.h"
#include "ForegroundTracker.h"
#include "OutputJournal.h"
#include "Pty.h"
#include "ScrollbackBuffer.h"
#include "SessionEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quenlark::session {

enum class SessionState : std::uint8_t { Creating, Running, Detached, Terminated };
std::string_view stateLabel(SessionState state);

// The bytes "session.sendKey" writes for a key name (case-sensitive), or nothing.
std::optional<std::string_view> keySequence(std::string_view name);

struct CreateOptions {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> shell;
    std::optional<std::string> command;
    std::optional<std::string> cwd;
    std::optional<std::vector<std::string>> env;
    std::size_t scrollbackBytes = 10485760;
    std::shared_ptr<EventSink> sink;
    std::uint16_t rows = 24;
    std::uint16_t cols = 80;
};

class NativeSession {
public:
    // Failures: "OutOfMemory", the spawn failures ("OpenPtyFailed", ...), "SystemResources"
    // when the reader thread cannot start.
    static Result<std::shared_ptr<NativeSession>> create(CreateOptions options);
    ~NativeSession();
    NativeSession(const NativeSession &) = delete;
    NativeSession &operator=(const NativeSession &) = delete;

    const std::string &id() const { return m_id; }
    pid_t pid() const { return m_pty->pid(); }
    SessionState state() const;
    bool shouldCapture() const;
    std::optional<int> exitStatus() const;

    struct Attachment {
        std::string history; // the whole scrollback at the moment the reader stopped
        int master = -1;     // still owned by the session
        int journal = -1;    // the caller's copy of the output journal's descriptor; -1 when none
    };
    // Failures: "SessionTerminated", "AlreadyAttached", "OutOfMemory".
    Result<Attachment> attachFd();
    // Running becomes detached, its journal folded into the history; detached stays;
    // terminated fails with "SessionTerminated".
    Result<void> detach();
    // SIGTERM, up to 200 ms for the child to end, then SIGKILL and up to 100 ms more.
    void terminate();
    Result<void> send(std::string_view text, bool enter);
    Result<void> sendKey(std::string_view name);
    Result<void> resize(std::uint16_t cols, std::uint16_t rows);
    Result<std::string> capture(std::size_t lines) const;
    // The session-info object, compact, members in wire order.
    std::string infoJson() const;

private:
    explicit NativeSession(CreateOptions &options);
    void readerLoop();
    void waitWhileAttached();
    void noteOutput();
    void pollForegroundChange();
    void onPtyExited(pid_t pid, int rawStatus);
    void markTerminated(std::optional<int> status);
    void foldJournal(); // under m_lock
    void emitEvent(const SessionEvent &event);
    bool waitsUntilWoken() const;
    void dropChildExitFd();
    void wakeReader();
    void drainWake();

    mutable std::mutex m_lock; // guards m_state, m_exitStatus, m_scrollback content, m_journal
    std::string m_id;
    std::string m_title;
    std::optional<std::string> m_shell;
    std::optional<std::string> m_cwd;
    std::unique_ptr<Pty> m_pty;
    ScrollbackBuffer m_scrollback;
    OutputJournal m_journal; // the attached client's output; empty while detached
    std::shared_ptr<EventSink> m_sink;
    std::int64_t m_nextForegroundPollMs = 0; // reader thread only
    // Reader thread only, while attached: foreground checks still to run (after output, one
    // shortly after it and one more an interval later), the journal's count at the last check,
    // and whether the master hung up (then it is left out of the waits: it stays ready).
    int m_foregroundChecksDue = 0;
    std::uint64_t m_journalSeen = 0;
    int m_quietLookMs = 0; // the wait for the next look while quiet
    bool m_masterHungUp = false;
    std::optional<int> m_exitStatus;
    std::optional<ForegroundTracker> m_foreground; // reader thread only
    SessionState m_state = SessionState::Detached;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_readerParked{false};
    int m_wake[2] = {-1, -1}; // self-pipe that cuts the reader's waits short
    int m_childExit = -1;     // pidfd of the child, readable once it has ended; -1 when none
    std::thread m_reader;
};

} // namespace quenlark::session
