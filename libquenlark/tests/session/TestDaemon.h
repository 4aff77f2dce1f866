// Helpers for tests that drive the real daemon and client programs: a private temporary
// directory, child processes with pipes and deadlines, a daemon started on a socket of its
// own, and a raw line connection.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quenlark::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool eventually(const std::function<bool()> &pred, std::chrono::milliseconds timeout = 10s);

// A directory of mode 0700 under /tmp, removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A child process with pipes on its standard streams; killed and reaped at the end.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env);
    ~ChildProcess();
    pid_t pid() const { return m_pid; }
    void writeStdin(const std::string &bytes);
    void closeStdin();
    // The next line of standard output (without its line feed), or nothing by the deadline.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = 10s);
    // The raw wait status, or nothing by the deadline.
    std::optional<int> wait(std::chrono::milliseconds timeout = 10s);
    std::string takeStdout(); // all standard output once the process has ended
    std::string takeStderr();

private:
    void pump(int timeoutMs);
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1, m_err = -1;
    std::string m_stdout, m_stderr;
    std::optional<int> m_status;
};

struct RunResult {
    int status = -1; // raw wait status
    std::string out;
    std::string err;
};
// Runs a program to its end with the given standard input (killed after the timeout).
RunResult runProcess(const std::vector<std::string> &argv, const std::string &input,
                     const std::vector<std::string> &env, std::chrono::milliseconds timeout = 20s);

// Environment for a child: PATH and HOME=<dir>, no XDG_RUNTIME_DIR.
std::vector<std::string> baseEnvironment(const std::string &home);

// A daemon on <dir>/s.sock with HOME=<dir>; shut down (or killed) and reaped at the end.
class TestDaemon {
public:
    explicit TestDaemon(const TempDir &dir, std::vector<std::string> extraArgs = {}, bool waitReady = true);
    ~TestDaemon();
    const std::string &socket() const { return m_socket; }
    pid_t pid() const { return m_process->pid(); }
    std::optional<int> wait(std::chrono::milliseconds timeout = 10s) { return m_process->wait(timeout); }
    std::string stderrText() { return m_process->takeStderr(); }

private:
    std::string m_socket;
    std::optional<ChildProcess> m_process;
};

// One raw connection to the daemon socket.
class LineClient {
public:
    explicit LineClient(const std::string &socketPath);
    ~LineClient();
    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void send(const std::string &bytes);
    // The next line (with its line feed), or nothing at the deadline or the end of the stream.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = 10s);
    // The next line that is not a notification; notifications met on the way are kept.
    std::optional<std::string> readReply(std::chrono::milliseconds timeout = 10s);
    // Sends one request and returns its reply line.
    std::string call(const std::string &request);
    // True when the peer closed the connection within the timeout.
    bool closedByPeer(std::chrono::milliseconds timeout = 5s);
    std::vector<std::string> notifications;

private:
    int m_fd = -1;
    std::string m_buffer;
    bool m_eof = false;
};

// The value of a string member in a flat JSON text ("" when absent).
std::string stringMember(const std::string &json, const std::string &name);
// Creates a session and returns its id.
std::string createSession(LineClient &client, const std::string &paramsJson);

} // namespace quenlark::test
