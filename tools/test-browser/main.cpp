// quenlark-test-browser: the system browser's stand-in in sign-in tests. See
// README.md. Plain HTTP/1.1 over loopback sockets, no TLS.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

// The defaults stand for whatever the text leaves out: parseUrl overwrites port and target only
// when it finds a colon or a slash.
struct Url {
    std::string host;
    std::string port = "80";
    std::string target = "/";
};

std::optional<Url> parseUrl(const std::string &text) {
    const std::string scheme = "http://";
    if (!text.starts_with(scheme))
        return std::nullopt;
    Url url;
    std::string rest = text.substr(scheme.size());
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos)
        url.target = rest.substr(slash);
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        url.port = authority.substr(colon + 1);
        authority.resize(colon);
    }
    url.host = authority;
    if (url.host.empty())
        return std::nullopt;
    return url;
}

// Tries the resolved addresses in order and returns the first socket that connects, which the
// caller must close, or -1.
int connectTo(const Url &url) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    if (getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &result) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *ai = result; ai; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        // Set before connect so that, on Linux, the send timeout bounds the connection attempt
        // too. The limit is ten seconds per blocking call, not for the whole exchange.
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
            break;
        close(fd);
        // Without this reset, a failure on the last address would return the number of a closed
        // descriptor.
        fd = -1;
    }
    freeaddrinfo(result);
    return fd;
}

struct Answer {
    int status = 0;
    std::string location;
};

// One GET with "Connection: close"; reads the answer to the end.
std::optional<Answer> get(const Url &url) {
    const int fd = connectTo(url);
    if (fd < 0)
        return std::nullopt;
    const std::string request = "GET " + url.target + " HTTP/1.1\r\nHost: " + url.host + ":" + url.port +
                                "\r\nUser-Agent: quenlark-test-browser\r\nAccept: text/html,*/*\r\n"
                                "Connection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a fatal
    // SIGPIPE. A partial send counts as failure.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return std::nullopt;
    }
    std::string response;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed, the normal end of the answer. An error or timeout also
        // stops reading, and what has arrived is still parsed.
        if (n <= 0)
            break;
        response.append(buffer, static_cast<size_t>(n));
        // Checked after appending, so the response can pass 1 MiB by at most one buffer.
        if (response.size() > (1u << 20))
            break;
    }
    close(fd);
    Answer answer;
    // "HTTP/1.1 " takes 9 characters and the status 3 more, so 12 is the least that lets atoi
    // start at offset 9.
    if (!response.starts_with("HTTP/1.") || response.size() < 12)
        return std::nullopt;
    answer.status = std::atoi(response.c_str() + 9);
    const size_t headEnd = response.find("\r\n\r\n");
    const std::string head = response.substr(0, headEnd);
    // Starting at the first line break skips the status line. With breaks at 15 and 30, the field
    // is the 13 characters from 17.
    size_t line = head.find("\r\n");
    while (line != std::string::npos) {
        const size_t next = head.find("\r\n", line + 2);
        const std::string field =
            head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
        if (strncasecmp(field.c_str(), "location:", 9) == 0) {
            size_t start = 9;
            while (start < field.size() && field[start] == ' ')
                ++start;
            answer.location = field.substr(start);
        }
        line = next;
    }
    return answer;
}

// The server sees a connection that closes without sending a byte, just before the real request.
void preconnect(const Url &url) {
    const int fd = connectTo(url);
    if (fd >= 0)
        close(fd);
}

int browse(std::string address, bool preconnecting) {
    for (int hop = 0; hop <= 10; ++hop) {
        auto url = parseUrl(address);
        if (!url) {
            std::cerr << "quenlark-test-browser: cannot open a non-http URL\n";
            return 1;
        }
        if (preconnecting)
            preconnect(*url);
        auto answer = get(*url);
        if (!answer) {
            std::cerr << "quenlark-test-browser: no answer from " << url->host << ":" << url->port << "\n";
            return 1;
        }
        if (answer->status >= 300 && answer->status < 400 && !answer->location.empty()) {
            address = answer->location;
            continue;
        }
        return answer->status >= 200 && answer->status < 300 ? 0 : 1;
    }
    std::cerr << "quenlark-test-browser: too many redirects\n";
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: quenlark-test-browser URL\n";
        return 2;
    }
    const char *modeValue = std::getenv("QUENLARK_TEST_BROWSER");
    const std::string mode = modeValue ? modeValue : "follow";
    if (mode == "ignore")
        return 0;
    const char *detach = std::getenv("QUENLARK_TEST_BROWSER_DETACH");
    if (detach && std::string(detach) == "1") {
        const pid_t child = fork();
        if (child < 0)
            return 1;
        // The parent reports success at once, so the caller never learns how the child's browsing
        // ended.
        if (child > 0)
            return 0;
        setsid();
        // _exit keeps the forked child from running exit handlers inherited from the parent.
        _exit(browse(argv[1], mode == "preconnect"));
    }
    return browse(argv[1], mode == "preconnect");
}
