#pragma once
// ChildProcess: one child, with its standard output and (optionally) standard
// error on pipes of their own, and optionally a text fed to its standard
// input while the outputs are read. Every child is listed in a process-wide
// registry until it has been reaped, so that quitting the application can
// kill all of them (terminateAllChildren), and every child is killed by the
// kernel when the application dies without quitting (a parent-death signal;
// children are started from one thread of their own that lasts as long as
// the process, as that signal follows the starting thread). Runs on any
// thread; one object is used by one thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace Quenlark {

// A cancellation a reader of a child's outputs waits on beside the pipes, so
// that cancelling wakes it at once. Any thread.
class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken &) = delete;
    CancelToken &operator=(const CancelToken &) = delete;

    void cancel();
    bool cancelled() const { return m_cancelled.load(); }
    // Readable once cancelled (-1 when no descriptor could be made).
    int fd() const { return m_fd; }

private:
    std::atomic<bool> m_cancelled = false;
    int m_fd = -1;
};

// What else ends a read of a child's outputs early: a cancellation, a
// budget of bytes the read may append (both texts together), and a
// descriptor that becomes readable (the child's exit).
struct ChildReadLimits {
    const CancelToken *cancel = nullptr;
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
    int exitFd = -1;
};

class ChildProcess {
public:
    enum class StderrMode { pipe, discard };

    struct Options {
        std::string executable;             // absolute path of the program
        std::vector<std::string> arguments; // argv[0] first
        std::optional<std::string> workingDirectory;
        std::map<std::string, std::string> environment;
        StderrMode stderrMode = StderrMode::pipe;
        // A process group of its own, so that a kill reaches its descendants too.
        bool ownProcessGroup = true;
        // Written to the child's standard input (then closed) by readOutputs;
        // without it the child shares ours.
        std::optional<std::string> standardInput;
    };

    // How the child ended.
    struct Exit {
        bool signaled = false;
        int code = 0; // exit status, or the signal number when signaled
    };

    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ChildProcess(ChildProcess &&other) noexcept;
    ChildProcess &operator=(ChildProcess &&) = delete;
    // Kills and reaps a child that is still running.
    ~ChildProcess();

    // Starts the child; on failure returns the errno of the launch.
    static std::optional<int> start(const Options &options, ChildProcess &child);

    using ReadLimits = ChildReadLimits;

    // Reads both pipes to their end, appending to the two texts, until the
    // child closes them or the deadline passes, and meanwhile writes what is
    // left of the standard input. True when both reached EOF. A deadline of
    // now reads only what is there, without waiting. The limits end the read
    // early too (false).
    bool readOutputs(std::string &out, std::string &err,
                     std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
                     const ReadLimits &limits = {});

    // A child read to its end under a deadline, a byte cap on its outputs and
    // a cancellation: how it stopped, what it wrote, how it ended. A child
    // stopped by a limit is killed with its process group and reaped. Once
    // the child itself has exited its pipes are read for a short grace only:
    // a background process it left holding them is killed with its group and
    // the capture finishes with what was written and the child's exit.
    struct Capture {
        enum class Stop { finished, timedOut, tooLarge, cancelled };
        Stop stop = Stop::finished;
        std::string out;
        std::string err;
        std::optional<Exit> exit; // absent when a limit stopped it
    };
    Capture capture(std::optional<std::chrono::steady_clock::time_point> deadline, std::size_t maxBytes,
                    const CancelToken *cancel = nullptr);

    // The pipes readOutputs still uses, to wait on before calling it again
    // without a deadline of its own: each descriptor with true when it waits
    // to be written (the standard input), false when it waits to be read.
    std::vector<std::pair<int, bool>> openPipes() const;

    // Waits for the child to exit (up to the deadline) and reaps it. Absent
    // when the deadline passed first.
    std::optional<Exit> wait(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

    // Sends a signal to the child (and its process group when it has one).
    void signal(int signalNumber);

    pid_t pid() const { return m_pid; }

private:
    void closePipes();
    // Whether the child has exited (it is not reaped).
    bool hasExited() const;
    // Writes the next piece of the standard input; closes it when all is
    // written or the child stopped reading.
    void writeInput();

    pid_t m_pid = -1;
    bool m_ownGroup = false;
    int m_outFd = -1;
    int m_errFd = -1;
    int m_inFd = -1;
    std::string m_input;
    std::size_t m_inputWritten = 0;
    bool m_reaped = true;
};

// Kills every child that the registry lists (and their process groups) and
// refuses new ones from then on; the threads waiting for them reap them, and a
// read of a child's outputs returns at once (a grandchild may keep them open).
// Called when the application quits.
void terminateAllChildren();

// Undoes terminateAllChildren's refusal (tests that quit and start again).
void allowChildProcesses();

// Number of children started and not yet reaped.
int runningChildCount();

} // namespace Quenlark
