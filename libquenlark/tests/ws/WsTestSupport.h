// Helpers of the WebSocket tests: a scripted loopback peer that plays the
// server's side byte by byte, client frames read back and unmasked, and the
// python3-websockets echo server as an independent peer.
#pragma once

#include "../net/NetTestSupport.h"
#include "transport/WsFrame.h"
#include "transport/WsHandshake.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace quenlark::test {

// Sends everything or fails the test.
inline void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            ADD_FAILURE() << "peer could not send";
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

// Reads exactly `size` bytes within 5 s; nullopt on end of stream or time-out.
inline std::optional<std::string> readExactly(int fd, size_t size) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[65536];
    while (out.size() < size) {
        pollfd p{fd, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 100) < 0)
            return std::nullopt;
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
        if (got <= 0)
            return std::nullopt;
        out.append(buffer, static_cast<size_t>(got));
    }
    return out;
}

// The request head up to and including CR LF CR LF.
inline std::string readHead(int fd) {
    std::string head;
    while (!head.ends_with("\r\n\r\n")) {
        auto byte = readExactly(fd, 1);
        if (!byte)
            break;
        head += *byte;
    }
    return head;
}

inline std::string headerValue(const std::string &head, const std::string &name) {
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    const size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

// A 101 answer that accepts the key of `head`.
inline std::string acceptingAnswer(const std::string &head, const std::string &extra = {}) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           transport::expectedAcceptKey(headerValue(head, "Sec-WebSocket-Key")) + "\r\n" + extra + "\r\n";
}

struct ClientFrame {
    bool final = false;
    uint8_t opcode = 0;
    transport::WsMask mask{};
    std::string payload; // unmasked
};

// One frame from the client; nullopt when it does not arrive or is not masked.
inline std::optional<ClientFrame> readClientFrame(int fd) {
    auto head = readExactly(fd, 2);
    if (!head)
        return std::nullopt;
    const uint8_t lengthField = static_cast<uint8_t>((*head)[1]) & 0x7F;
    const size_t extra = lengthField == 126 ? 2 : lengthField == 127 ? 8 : 0;
    auto rest = readExactly(fd, extra + 4);
    if (!rest)
        return std::nullopt;
    const std::string header = *head + *rest;
    auto parsed = transport::parseFrameHeader({reinterpret_cast<const uint8_t *>(header.data()), header.size()});
    if (!parsed || !*parsed || !(*parsed)->masked)
        return std::nullopt;
    ClientFrame frame{(*parsed)->final, (*parsed)->opcode, (*parsed)->mask, {}};
    auto payload = readExactly(fd, (*parsed)->payloadLength);
    if (!payload)
        return std::nullopt;
    frame.payload = std::move(*payload);
    transport::applyMask(frame.payload.data(), frame.payload.size(), frame.mask);
    return frame;
}

// An unmasked server frame.
inline std::string serverFrame(uint8_t opcode, std::string_view payload, bool final = true) {
    std::string frame;
    frame.push_back(static_cast<char>((final ? 0x80 : 0) | opcode));
    const uint64_t n = payload.size();
    if (n < 126) {
        frame.push_back(static_cast<char>(n));
    } else if (n <= 0xFFFF) {
        frame.push_back(126);
        frame.push_back(static_cast<char>(n >> 8));
        frame.push_back(static_cast<char>(n));
    } else {
        frame.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<char>(n >> shift));
    }
    frame.append(payload);
    return frame;
}

// A loopback listener whose one connection is served by `script` on a thread.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::function<void(int fd)> script) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen";
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, script = std::move(script)] {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                return;
            m_fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (m_fd >= 0)
                script(m_fd);
            m_done = true;
        });
    }
    ~ScriptedPeer() {
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR); // ends a wait for a connection that never came
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    uint16_t port() const { return m_port; }
    core::Endpoint endpoint() const { return {"127.0.0.1", m_port, false}; }
    bool done() const { return m_done; }
    // Waits for the script to end.
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int m_listener = -1;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Debian's python3-websockets as an echo server on 127.0.0.1. A text message
// "fragments N SIZE" is answered with one binary message sent as N fragments
// of SIZE bytes (letters A, B, ...), with a ping between fragments.
class PythonEchoServer {
public:
    explicit PythonEchoServer(const std::string &directory) {
        const std::string script = directory + "/echo_server.py";
        std::ofstream(script) << R"PY(
import asyncio, itertools, os, sys, websockets

counter = itertools.count()

async def handler(ws, path=None):
    async for message in ws:
        if isinstance(message, str) and message.startswith("fragments "):
            _, n, size = message.split()
            n, size = int(n), int(size)
            async def parts():
                for i in range(n):
                    if i:
                        await ws.ping(b"between-%d" % next(counter))
                    yield bytes([65 + i % 26]) * size
            await ws.send(parts())
        else:
            await ws.send(message)

async def main():
    parent = os.getppid()
    async with websockets.serve(handler, "127.0.0.1", 0, max_size=None, compression=None,
                                ping_interval=None, subprotocols=["terminal"]) as server:
        print("port", server.sockets[0].getsockname()[1], flush=True)
        while os.getppid() == parent:   # ends with the test that started it
            await asyncio.sleep(0.2)

asyncio.run(main())
)PY";
        if (!m_child.start({"/usr/bin/python3", script}))
            return;
        if (auto line = m_child.readLine(); line && line->starts_with("port "))
            m_port = static_cast<uint16_t>(std::stoi(line->substr(5)));
    }
    uint16_t port() const { return m_port; }
    core::Endpoint endpoint() const { return {"127.0.0.1", m_port, false}; }

private:
    ChildProcess m_child;
    uint16_t m_port = 0;
};

// A child whose standard input we write and whose standard output we read as
// JSON lines (the core-driver program); killed and reaped on destruction.
class InteractiveProcess {
public:
    explicit InteractiveProcess(const std::vector<std::string> &args) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char *> argv;
        for (const auto &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~InteractiveProcess() {
        if (m_in >= 0)
            ::close(m_in); // end of input: the driver disconnects and exits
        if (m_pid > 0)
            reapWithinGrace(m_pid);
        if (m_out >= 0)
            ::close(m_out);
    }
    bool running() const { return m_pid > 0; }
    void send(const std::string &line) {
        const std::string text = line + "\n";
        if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "cannot write to the child";
    }
    // Reads output lines until `done` holds for one (true), or 10 s pass (false).
    bool readUntil(const std::function<bool(const nlohmann::json &)> &done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            size_t newline;
            while ((newline = m_pending.find('\n')) != std::string::npos) {
                nlohmann::json line = nlohmann::json::parse(m_pending.substr(0, newline), nullptr, false);
                m_pending.erase(0, newline + 1);
                if (done(line))
                    return true;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(m_out, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            m_pending.append(buffer, static_cast<size_t>(got));
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
};

} // namespace quenlark::test
