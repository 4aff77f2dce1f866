// package-feed: serves the package registry stand-in on 127.0.0.1.
//
//   package-feed [--port N] [--state FILE]
//
// GET /quenlark-orchestrator answers the registry document, GET
// /quenlark-orchestrator/-/quenlark-orchestrator-<version>.tgz the tarball;
// anything else is 404. The published versions and the "latest" tag come
// from the state file, read again for every request (so a test publishes a
// version by rewriting it); without one, 0.16.0 and 0.17.0 with 0.17.0 latest.
// Prints "listening on 127.0.0.1:<port>" once bound; serves one request per
// connection until SIGTERM or SIGINT.

#include "PackageFeed.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The limit is tested before each read, so a request can pass it by up to one buffer less a byte:
// 65535 + 4096 = 69631 bytes.
constexpr std::size_t maxRequestBytes = 64 * 1024;

packagefeed::FeedState readState(const std::string &path) {
    if (path.empty())
        return {};
    // A file that cannot be opened leaves the text empty, which parseFeedState turns into the
    // default state.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return packagefeed::parseFeedState(text.str());
}

void sendAll(int fd, const std::string &data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may accept only part of the data, so the loop resumes at the first unsent byte.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        // A failed send abandons the rest without a report; main closes the connection after serve
        // returns.
        if (n <= 0)
            return;
        sent += std::size_t(n);
    }
}

void respond(int fd, int status, const std::string &type, const std::string &body) {
    const char *reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    std::ostringstream head;
    head << "HTTP/1.1 " << status << ' ' << reason << "\r\nContent-Type: " << type
         << "\r\nContent-Length: " << body.size() << "\r\nConnection: close\r\n\r\n";
    sendAll(fd, head.str() + body);
}

void serve(int fd, int port, const std::string &statePath) {
    // Clients are served one after another, so a silent one would hold up the rest. The five
    // seconds apply to each recv, not to the whole request.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the headers. A peer that closes or times out before
    // that gets no answer.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < maxRequestBytes) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, std::size_t(n));
    }
    // Only the request line matters: "GET /a?b=1 HTTP/1.1" gives method "GET" and target "/a?b=1".
    std::istringstream line(request.substr(0, request.find("\r\n")));
    std::string method, target;
    line >> method >> target;
    if (method != "GET") {
        respond(fd, 400, "text/plain", "only GET\n");
        return;
    }
    // The query string is cut off before matching; without a '?', find returns npos and substr
    // keeps the whole target.
    const std::string path = target.substr(0, target.find('?'));
    // Read once here, so the path lookup and the document built for this request use the same
    // state.
    const packagefeed::FeedState state = readState(statePath);
    if (path == std::string("/") + packagefeed::packageName) {
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        respond(fd, 200, "application/json", packagefeed::registryDocument(state, base).dump());
        return;
    }
    if (const auto version = packagefeed::versionOfTarballPath(state, path)) {
        respond(fd, 200, "application/octet-stream", packagefeed::tarball(*version));
        return;
    }
    respond(fd, 404, "application/json", R"({"error":"Not found"})");
}

} // namespace

int main(int argc, char **argv) {
    // Port 0 lets the kernel choose a free port, which is read back after binding.
    int port = 0;
    std::string statePath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value fails the count test and ends in the usage
        // message.
        if (arg == "--port" && i + 1 < argc)
            port = std::stoi(argv[++i]);
        else if (arg == "--state" && i + 1 < argc)
            statePath = argv[++i];
        else {
            std::cerr << "usage: package-feed [--port N] [--state FILE]\n";
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Bound to loopback, so other machines cannot connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0) {
        std::cerr << "package-feed: cannot listen: " << std::strerror(errno) << "\n";
        return 1;
    }
    // Needed when the kernel chose the port: the tarball addresses and the line printed below must
    // carry the real one.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    // std::endl flushes, so a parent process waiting for this line on a pipe sees it at once.
    std::cout << "listening on 127.0.0.1:" << port << std::endl;
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // An interrupted accept is retried; a different failure ends the program with status
            // 1.
            if (errno == EINTR)
                continue;
            return 1;
        }
        serve(client, port, statePath);
        ::close(client);
    }
}
