// Helpers of the network transport's tests: child processes (the cloud
// stand-in, nginx), waits on conditions with deadlines, a plain HTTP client
// for the stand-in's admin routes, test certificates and a core session
// connected to the stand-in.
#pragma once

#include "quenlark_core.h"
#include "transport/HttpClient.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace quenlark::test {

// Polls `condition` every 5 ms until it holds or `timeout` passes.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A loopback port that was free a moment ago: bound, read back and closed.
// Nothing listens there until someone takes it.
inline uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Reaps `pid`, giving it 5 s to end by itself before it is killed.
inline void reapWithinGrace(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A child process with its standard output in a pipe; killed and reaped on destruction.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess() { stop(); }

    bool start(const std::vector<std::string> &args) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        std::vector<char *> argv;
        for (const auto &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        const int result = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        m_stdout = pipeFds[0];
        if (result != 0) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    // One line of the child's standard output (without the newline), waiting at most 10 s.
    std::optional<std::string> readLine() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_stdout, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            if (::read(m_stdout, &c, 1) != 1)
                return std::nullopt;
            if (c == '\n')
                return line;
            line += c;
        }
        return std::nullopt;
    }

    void stop(int signal = SIGTERM) {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
            reapWithinGrace(m_pid);
            m_pid = -1;
        }
        if (m_stdout >= 0) {
            ::close(m_stdout);
            m_stdout = -1;
        }
    }
    pid_t pid() const { return m_pid; }
    // Waits for the child to end; its exit status (-1 when it did not exit normally).
    int wait() {
        if (m_pid <= 0)
            return -1;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // True once the child has ended (it is then reaped).
    bool exited() {
        if (m_pid <= 0)
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == 0)
            return false;
        m_pid = -1;
        return true;
    }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
};

// The cloud stand-in on a free loopback port.
class CloudProcess {
public:
    explicit CloudProcess(std::vector<std::string> extraArgs = {}, bool demo = true) {
        std::vector<std::string> args = {QUENLARK_CLOUD_BIN,  "--port", "0",
                                         "--live-timeout-ms", "3000",   "--exit-with-parent"};
        if (demo)
            args.push_back("--demo");
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        if (!m_child.start(args))
            return;
        auto line = m_child.readLine();
        if (!line)
            return;
        const size_t colon = line->rfind(':');
        if (colon != std::string::npos)
            m_port = static_cast<uint16_t>(std::stoi(line->substr(colon + 1)));
    }

    uint16_t port() const { return m_port; }
    core::Endpoint endpoint() const { return core::Endpoint{"127.0.0.1", m_port, false}; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void stop() { m_child.stop(SIGKILL); }

    // An admin request; the reply body parsed as JSON (null when the exchange failed).
    nlohmann::json admin(transport::HttpMethod method, const std::string &path, const std::string &body = "{}") const {
        transport::JsonRequest request{method, path, std::nullopt, body};
        auto response = transport::writeRequest(endpoint(), request, {}, nullptr);
        if (!response)
            return nullptr;
        return nlohmann::json::parse(response->body, nullptr, false);
    }
    nlohmann::json adminGet(const std::string &path) const {
        transport::GetRequest request{path, std::nullopt, std::nullopt};
        auto response = transport::httpGet(endpoint(), request, {}, nullptr);
        if (!response)
            return nullptr;
        return nlohmann::json::parse(response->body, nullptr, false);
    }
    void faults(const nlohmann::json &rules) const {
        admin(transport::HttpMethod::Post, "/__admin/faults", rules.dump());
    }
    // The shape requests the stand-in has received.
    std::vector<nlohmann::json> shapeRequests() const {
        std::vector<nlohmann::json> out;
        for (const auto &entry : adminGet("/__admin/requests"))
            if (entry.value("path", "") == "/v1/shape")
                out.push_back(entry);
        return out;
    }

private:
    ChildProcess m_child;
    uint16_t m_port = 0;
};

// A fresh temporary directory, removed on destruction.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/quenlark-net-XXXXXX";
        m_path = ::mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// Runs a program to its end; true when it exited with status 0.
inline bool runToSuccess(const std::vector<std::string> &args) {
    ChildProcess child;
    return child.start(args) && child.wait() == 0;
}

// A test CA, certificates it signed for localhost/127.0.0.1 and for another
// host, and a self-signed certificate for localhost, made once for the test
// program. The CA becomes the process's only trust (SSL_CERT_FILE), so a
// program that uses it is a binary of its own.
class TestCertificates : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string d = m_dir.path();
        const std::string openssl = "/usr/bin/openssl";
        auto key = [&](const std::string &name) {
            return runToSuccess({openssl, "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-out", d + "/" + name + ".key"});
        };
        std::ofstream(d + "/localhost.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        std::ofstream(d + "/other.ext") << "subjectAltName=DNS:other.example\n";
        ok = key("ca") && key("localhost") && key("other") && key("self") &&
             runToSuccess({openssl, "req", "-x509", "-new", "-key", d + "/ca.key", "-subj", "/CN=Quenlark Test CA",
                           "-days", "2", "-out", d + "/ca.crt"});
        for (const std::string name : {"localhost", "other"}) {
            ok = ok &&
                 runToSuccess({openssl, "req", "-new", "-key", d + "/" + name + ".key", "-subj", "/CN=" + name, "-out",
                               d + "/" + name + ".csr"}) &&
                 runToSuccess({openssl, "x509", "-req", "-in", d + "/" + name + ".csr", "-CA", d + "/ca.crt", "-CAkey",
                               d + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", d + "/" + name + ".ext",
                               "-out", d + "/" + name + ".crt"});
        }
        ok = ok && runToSuccess({openssl, "req", "-x509", "-new", "-key", d + "/self.key", "-subj", "/CN=localhost",
                                 "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-days", "2", "-out",
                                 d + "/self.crt"});
        setenv("SSL_CERT_FILE", (d + "/ca.crt").c_str(), 1);
        setenv("SSL_CERT_DIR", (d + "/no-such-dir").c_str(), 1);
        dir = d;
    }

    static inline bool ok = false;
    static inline std::string dir;

private:
    TempDir m_dir;
};

// Session events with their texts parsed as JSON (null for none), collected
// from whichever thread raises them.
struct JsonEvents {
    std::mutex mutex; // guards list
    std::vector<std::pair<uint32_t, nlohmann::json>> list;

    static void callback(void *user, uint32_t kind, const char *text) {
        auto *self = static_cast<JsonEvents *>(user);
        std::lock_guard lock(self->mutex);
        self->list.emplace_back(kind, text ? nlohmann::json::parse(text) : nlohmann::json());
    }
    std::vector<std::pair<uint32_t, nlohmann::json>> snapshot() {
        std::lock_guard lock(mutex);
        return list;
    }
    // Events of `kind` (that `match` accepts, when given).
    size_t count(uint32_t kind, const std::function<bool(const nlohmann::json &)> &match = {}) {
        size_t n = 0;
        for (const auto &[k, body] : snapshot())
            n += k == kind && (!match || match(body));
        return n;
    }
};

// The bearer the stand-in accepts.
inline bool testToken(void *, quenlark_core_credentials *out) {
    out->bearer = "test-token";
    return true;
}

// A core on the network transport with one session connected to the cloud
// stand-in; the session's events go to `events` through `Events::callback`.
template <typename Events> class CloudSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(cloud.port(), 0);
        core = quenlark_core_new(&testToken, nullptr, nullptr);
        ASSERT_NE(core, nullptr);
        const std::string url = cloud.baseUrl();
        quenlark_core_config config{"default", url.c_str(), nullptr, nullptr, nullptr, 512};
        quenlark_core_error err{};
        session = quenlark_core_connect(core, &config, &err);
        ASSERT_NE(session, nullptr) << (err.message ? err.message : "");
        quenlark_core_set_event_callback(session, &Events::callback, &events);
    }
    void TearDown() override {
        if (session)
            quenlark_core_disconnect(session);
        if (core)
            quenlark_core_free(core);
    }

    CloudProcess cloud;
    Events events;
    quenlark_core *core = nullptr;
    quenlark_core_session *session = nullptr;
};

} // namespace quenlark::test
