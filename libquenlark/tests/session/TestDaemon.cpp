#include "TestDaemon.h"

#include "session/JsonValue.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef QUENLARK_DAEMON_BIN
#error "QUENLARK_DAEMON_BIN must name the daemon binary"
#endif

namespace quenlark::test {

bool eventually(const std::function<bool()> &pred, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (pred())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return pred();
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/qlk-session-XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    m_path = tmpl;
}

TempDir::~TempDir() {
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/rm", "rm", "-rf", m_path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid > 0)
        waitpid(pid, nullptr, 0);
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    std::vector<char *> args, envp;
    for (auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (auto &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawnp(&m_pid, args[0], &actions, &attr, args.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
}

ChildProcess::~ChildProcess() {
    closeStdin();
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        int status;
        waitpid(m_pid, &status, 0);
    }
    if (m_out >= 0)
        close(m_out);
    if (m_err >= 0)
        close(m_err);
}

void ChildProcess::writeStdin(const std::string &bytes) {
    std::size_t off = 0;
    while (m_in >= 0 && off < bytes.size()) {
        ssize_t n = ::write(m_in, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        off += static_cast<std::size_t>(n);
    }
}

void ChildProcess::closeStdin() {
    if (m_in >= 0) {
        close(m_in);
        m_in = -1;
    }
}

void ChildProcess::pump(int timeoutMs) {
    struct pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0)
        return;
    char buf[65536];
    if (m_out >= 0 && fds[0].revents) {
        ssize_t n = read(m_out, buf, sizeof buf);
        if (n > 0)
            m_stdout.append(buf, static_cast<std::size_t>(n));
        else {
            close(m_out);
            m_out = -1;
        }
    }
    if (m_err >= 0 && fds[1].revents) {
        ssize_t n = read(m_err, buf, sizeof buf);
        if (n > 0)
            m_stderr.append(buf, static_cast<std::size_t>(n));
        else {
            close(m_err);
            m_err = -1;
        }
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto lf = m_stdout.find('\n');
        if (lf != std::string::npos) {
            std::string line = m_stdout.substr(0, lf);
            m_stdout.erase(0, lf + 1);
            return line;
        }
        if (Clock::now() >= deadline || (m_out < 0 && m_err < 0))
            return std::nullopt;
        if (m_out < 0) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        pump(50);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (m_status)
        return m_status;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        int status;
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_status = status;
            while (m_out >= 0 || m_err >= 0)
                pump(200);
            return m_status;
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        if (m_out >= 0 || m_err >= 0)
            pump(20);
        else
            std::this_thread::sleep_for(10ms);
    }
}

std::string ChildProcess::takeStdout() { return std::exchange(m_stdout, {}); }
std::string ChildProcess::takeStderr() { return std::exchange(m_stderr, {}); }

RunResult runProcess(const std::vector<std::string> &argv, const std::string &input,
                     const std::vector<std::string> &env, std::chrono::milliseconds timeout) {
    ChildProcess child(argv, env);
    child.writeStdin(input);
    child.closeStdin();
    RunResult result;
    auto status = child.wait(timeout);
    result.status = status ? *status : -1;
    result.out = child.takeStdout();
    result.err = child.takeStderr();
    return result;
}

std::vector<std::string> baseEnvironment(const std::string &home) {
    const char *path = std::getenv("PATH");
    return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "HOME=" + home, "SHELL=/bin/sh"};
}

TestDaemon::TestDaemon(const TempDir &dir, std::vector<std::string> extraArgs, bool waitReady)
    : m_socket(dir.file("s.sock")) {
    std::vector<std::string> argv = {QUENLARK_DAEMON_BIN, "--socket", m_socket};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    m_process.emplace(argv, baseEnvironment(dir.path()));
    if (waitReady)
        eventually([&] {
            LineClient probe(m_socket);
            return probe.connected();
        });
}

TestDaemon::~TestDaemon() {
    if (!m_process->wait(0ms)) {
        LineClient client(m_socket);
        if (client.connected())
            client.send("{\"id\":0,\"method\":\"daemon.shutdown\"}\n");
        if (!m_process->wait(10s))
            kill(m_process->pid(), SIGKILL);
    }
}

LineClient::LineClient(const std::string &socketPath) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

LineClient::~LineClient() {
    if (m_fd >= 0)
        close(m_fd);
}

void LineClient::send(const std::string &bytes) {
    std::size_t off = 0;
    while (m_fd >= 0 && off < bytes.size()) {
        ssize_t n = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        off += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> LineClient::readLine(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto lf = m_buffer.find('\n');
        if (lf != std::string::npos) {
            std::string line = m_buffer.substr(0, lf + 1);
            m_buffer.erase(0, lf + 1);
            return line;
        }
        if (m_eof || m_fd < 0)
            return std::nullopt;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        struct pollfd p {
            m_fd, POLLIN, 0
        };
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buf[65536];
        ssize_t n = read(m_fd, buf, sizeof buf);
        if (n <= 0)
            m_eof = true;
        else
            m_buffer.append(buf, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> LineClient::readReply(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto line = readLine(left);
        if (!line)
            return std::nullopt;
        if (line->starts_with("{\"jsonrpc\":\"2.0\",\"method\":")) {
            notifications.push_back(*line);
            continue;
        }
        return line;
    }
}

std::string LineClient::call(const std::string &request) {
    send(request + "\n");
    return readReply().value_or("<no reply>");
}

bool LineClient::closedByPeer(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        auto line = readLine(deadline - Clock::now() > 0ms
                                 ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                                 : 0ms);
        if (!line)
            return m_eof;
    }
    return m_eof;
}

std::string stringMember(const std::string &json, const std::string &name) {
    auto parsed = session::parseJson(json);
    if (!parsed)
        return {};
    std::function<std::string(const session::JsonValue &)> find = [&](const session::JsonValue &v) -> std::string {
        if (v.kind == session::JsonValue::Kind::Object) {
            for (const auto &[k, m] : v.members) {
                if (k == name && m.kind == session::JsonValue::Kind::String)
                    return m.text;
                if (auto inner = find(m); !inner.empty())
                    return inner;
            }
        }
        return {};
    };
    return find(*parsed);
}

std::string createSession(LineClient &client, const std::string &paramsJson) {
    std::string reply = client.call(R"({"id":1,"method":"session.create","params":)" + paramsJson + "}");
    return stringMember(reply, "id");
}

} // namespace quenlark::test
