// Figures of remote terminals (see bench/README.md, core-ws):
//   core_ws_bench cat MB        `cat` of an MB-megabyte text file in the stand-in's pty, received as
//                               kind-5 events through the C interface; beside the same cat read
//                               straight from a Beast WebSocket client, and from a local pty
//   core_ws_bench raw MB        MB megabytes in 64 KiB binary messages over loopback: Beast server to
//                               a Beast client, and to our WsClient
//   core_ws_bench keys N        N keystrokes: write -> echo -> kind-5 event, p50/p99; beside the same
//                               round trip of a Beast client talking to the stand-in directly
#include "quenlark_core.h"
#include "transport/WsClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The stand-in on a free port, killed at exit.
class Cloud {
public:
    Cloud() {
        int out[2];
        if (pipe(out) != 0)
            std::exit(1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // posix_spawn does not search PATH, so the first entry has to be a usable path. The list
        // ends in a null pointer.
        const char *argv[] = {QUENLARK_CLOUD_BIN, "--port", "0", "--exit-with-parent", nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char **>(argv), environ) != 0)
            std::exit(1);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        // The port follows the last colon of that line: one ending in ":40123" gives 40123.
        m_port = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    }
    ~Cloud() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    uint16_t port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

// A text file of 80-column lines, `megabytes` MB, removed at exit.
class TextFile {
public:
    // Fills the file with whole lines. A megabyte here is 1000000 bytes, which is 12500 lines of
    // 80, and the block is a multiple of 80 as well, so the file ends in a newline and the marker
    // printed after it starts a line of its own.
    explicit TextFile(size_t megabytes) {
        char pattern[] = "/tmp/quenlark-ws-bench-XXXXXX";
        // mkstemp writes the chosen name over the X characters, so the path is copied after the
        // call.
        const int fd = ::mkstemp(pattern);
        m_path = pattern;
        std::string line;
        for (int i = 0; i < 79; ++i)
            line.push_back(static_cast<char>('a' + i % 26));
        line.push_back('\n');
        std::string block;
        // The block stops growing at 13108 lines, 1048640 bytes, the first multiple of 80 that
        // reaches 1 MiB.
        while (block.size() < (1 << 20))
            block += line;
        for (size_t written = 0; written < megabytes * 1000000;) {
            // The last piece is cut to fit: for 2 MB the writes are 1048640 and 951360 bytes.
            const size_t n = std::min(block.size(), megabytes * 1000000 - written);
            if (::write(fd, block.data(), n) != static_cast<ssize_t>(n))
                std::exit(1);
            written += n;
        }
        ::close(fd);
        m_size = megabytes * 1000000;
    }
    ~TextFile() { ::unlink(m_path.c_str()); }
    const std::string &path() const { return m_path; }
    size_t size() const { return m_size; }

private:
    std::string m_path;
    size_t m_size = 0;
};

// The shell drops the empty quotes in __E''ND__ and prints this text. A search for it therefore
// matches the output of the echo command and not the command line itself.
constexpr std::string_view marker = "__END__";
// Typed so that its echo does not contain the marker.
std::string catCommand(const std::string &path) { return "cat " + path + "; echo __E''ND__\n"; }

// Kind-5 events of one terminal, watched for the end marker and for arrivals.
struct Watcher {
    // Guards the fields below, which the callback changes while the timing thread reads them.
    std::mutex mutex;
    std::condition_variable changed;
    std::string tail;
    bool done = false;
    uint64_t events = 0;
    // Counts the length of the JSON text of the events, which is not the number of terminal bytes.
    uint64_t bytes = 0;

    // Runs for each event of the session and drops other kinds before it takes the lock. The
    // length is measured outside the lock too, to keep the locked part short.
    static void callback(void *user, uint32_t kind, const char *json) {
        if (kind != QUENLARK_EVENT_PTY_DATA)
            return;
        auto *self = static_cast<Watcher *>(user);
        const size_t length = std::strlen(json);
        {
            std::lock_guard lock(self->mutex);
            ++self->events;
            self->bytes += length;
            self->tail += std::string_view(json, length);
            // The search comes before the trimming; the other way round, a marker early in a long
            // event would be cut off unseen. Keeping 64 bytes stops the text from growing with the
            // output.
            if (self->tail.find(marker) != std::string::npos)
                self->done = true;
            if (self->tail.size() > 64)
                self->tail.erase(0, self->tail.size() - 64);
        }
        // Notified after the lock is released, so a woken thread does not run straight into a held
        // mutex.
        self->changed.notify_all();
    }
    // The condition is checked under the lock before any waiting, so a marker that came before
    // this call is not missed. Returns false if the limit passes first.
    bool waitDone(std::chrono::seconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [this] { return done; });
    }
    // Starts a new search for the marker, so earlier output cannot end the next wait. The event
    // and byte counts run on.
    void reset() {
        std::lock_guard lock(mutex);
        tail.clear();
        done = false;
    }
};

// The literal outlives the call, so the pointer handed out stays valid.
bool bearer(void *, quenlark_core_credentials *out) {
    out->bearer = "test-token";
    return true;
}

// A terminal attached through the C interface. The Watcher's address goes to the session, so the
// Watcher must be declared before this object and so destroyed after it.
struct CoreTerminal {
    quenlark_core *core = nullptr;
    quenlark_core_session *session = nullptr;
    quenlark_core_pty *pty = nullptr;

    CoreTerminal(const Cloud &cloud, Watcher &watcher) {
        core = quenlark_core_new(&bearer, nullptr, nullptr);
        const std::string url = cloud.url();
        quenlark_core_config config{"default", url.c_str(), nullptr, nullptr, nullptr, 512};
        session = quenlark_core_connect(core, &config, nullptr);
        // Set before the attach, so that the terminal's first output already finds the callback.
        quenlark_core_set_event_callback(session, &Watcher::callback, &watcher);
        pty = quenlark_core_attach_pty(session, "bench", nullptr);
        if (!pty) {
            std::cerr << "attach failed\n";
            std::exit(1);
        }
    }
    ~CoreTerminal() {
        // Taken down in the reverse order of creation: the terminal, then its session, then the
        // core.
        quenlark_core_detach_pty(pty);
        quenlark_core_disconnect(session);
        quenlark_core_free(core);
    }
    void type(std::string_view text) {
        // The returned error is freed unread, so a failed write shows up just as output that does
        // not come.
        quenlark_core_error_free(
            quenlark_core_pty_write(pty, reinterpret_cast<const uint8_t *>(text.data()), text.size()));
    }
};

// A Beast client on the stand-in's terminal endpoint.
struct BeastTerminal {
    // Declared before `ws`, which is built on it and has to be destroyed first.
    net::io_context io;
    websocket::stream<tcp::socket> ws{io};

    explicit BeastTerminal(const Cloud &cloud) {
        tcp::resolver resolver(io);
        net::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(cloud.port())));
        // Turns off Nagle's algorithm, which could hold back a one-byte message while earlier data
        // is unacknowledged.
        ws.next_layer().set_option(tcp::no_delay(true));
        // The decorator runs while the upgrade request is put together, so it must be set before
        // the handshake.
        ws.set_option(websocket::stream_base::decorator([](websocket::request_type &request) {
            request.set(beast::http::field::authorization, "Bearer test-token");
            request.set(beast::http::field::sec_websocket_protocol, "terminal");
        }));
        ws.handshake("127.0.0.1", "/api/workspace/sessions/beast/terminal");
        ws.binary(true);
    }
    ~BeastTerminal() {
        // Closing with an error code keeps the destructor from throwing if the peer has already
        // gone.
        beast::error_code ignored;
        ws.close(websocket::close_code::normal, ignored);
    }
    void type(std::string_view text) { ws.write(net::buffer(text.data(), text.size())); }
    // Reads messages until `stop` says so; returns the bytes read.
    template <class Stop> uint64_t readUntil(Stop stop) {
        // A flat buffer keeps its bytes in one piece, so a single string_view covers the message.
        beast::flat_buffer buffer;
        uint64_t total = 0;
        std::string tail;
        for (;;) {
            ws.read(buffer);
            const std::string_view data(static_cast<const char *>(buffer.data().data()), buffer.size());
            total += data.size();
            tail += data;
            // `stop` sees the new message together with up to 64 bytes from before it, so a marker
            // split as "__E" and "ND__" over two messages is still found.
            if (stop(tail))
                return total;
            if (tail.size() > 64)
                tail.erase(0, tail.size() - 64);
            // The read appends to what is in the buffer. Left in place, messages of 10 and 5 bytes
            // would be counted as 10 + 15.
            buffer.consume(buffer.size());
        }
    }
};

void catFigures(size_t megabytes) {
    TextFile file(megabytes);
    Cloud cloud;
    const std::string command = catCommand(file.path());
    {
        Watcher watcher;
        CoreTerminal terminal(cloud, watcher);
        // With echo off, the command typed later does not come back as output.
        terminal.type("stty -echo\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // let the prompt settle
        // Clears what the shell printed while starting, so that the wait below depends on the
        // timed command alone.
        watcher.reset();
        const auto start = Clock::now();
        terminal.type(command);
        if (!watcher.waitDone(std::chrono::seconds(300)))
            std::cerr << "core: no end marker\n";
        const double seconds = secondsSince(start);
        // The rate is taken from the file's size, not from the bytes or JSON that arrived: 50 MB
        // in 0.5 s prints 100 MB/s.
        std::printf("cat %zu MB via core (kind-5 events): %.3f s, %.1f MB/s, %llu events\n", megabytes, seconds,
                    file.size() / 1e6 / seconds, static_cast<unsigned long long>(watcher.events));
    }
    {
        BeastTerminal terminal(cloud);
        terminal.type("stty -echo\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Drain the prompt, then time the cat.
        terminal.type("echo __RE''ADY__\n");
        // Reading up to this text uses up the output that came before it, so the clock starts with
        // the shell done with the setup commands. The quotes in the command work as they do for
        // the end marker.
        terminal.readUntil([](const std::string &tail) { return tail.find("__READY__") != std::string::npos; });
        const auto start = Clock::now();
        terminal.type(command);
        terminal.readUntil([](const std::string &tail) { return tail.find(marker) != std::string::npos; });
        const double seconds = secondsSince(start);
        std::printf("cat %zu MB via Beast client on the same endpoint: %.3f s, %.1f MB/s\n", megabytes, seconds,
                    file.size() / 1e6 / seconds);
    }
    {
        // The pty alone: the same cat in a local pty, read as fast as it comes.
        int master = -1;
        winsize size{24, 80, 0, 0};
        // Returns twice: 0 in the child, whose terminal is the new pty, and the child's pid here,
        // with `master` as the reading end.
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            // The script is passed as an argument and not typed, so there is no command line to be
            // echoed.
            const std::string script = "stty -echo; sleep 0.2; " + catCommand(file.path());
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        std::string tail;
        char buffer[65536];
        Clock::time_point start{};
        bool started = false;
        for (;;) {
            // On Linux, reading the master fails with EIO once the child has closed its side, so
            // an error here is also a normal end.
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            // The clock starts at the first output, which leaves out the start of the shell and
            // its sleep.
            if (!started) {
                start = Clock::now();
                started = true;
            }
            tail.append(buffer, static_cast<size_t>(got));
            if (tail.find(marker) != std::string::npos)
                break;
            // The 64 bytes kept are more than the marker's 7, so one that is split over two reads
            // is still found.
            if (tail.size() > 64)
                tail.erase(0, tail.size() - 64);
        }
        const double seconds = secondsSince(start);
        std::printf("cat %zu MB in a local pty, read directly: %.3f s, %.1f MB/s\n", megabytes, seconds,
                    file.size() / 1e6 / seconds);
        ::close(master);
        ::waitpid(pid, nullptr, 0);
    }
}

// Sends the same stream twice over loopback, first to a Beast client and then to WsClient, so the
// two figures differ in the receiver.
void rawFigures(size_t megabytes) {
    const size_t total = megabytes * 1000000;
    const std::string chunk(64 * 1024, 'r');
    // Serves one connection and returns; it runs on the server thread of each run.
    auto serve = [&](tcp::acceptor &acceptor) {
        tcp::socket socket(acceptor.get_executor());
        acceptor.accept(socket);
        socket.set_option(tcp::no_delay(true));
        websocket::stream<tcp::socket> ws(std::move(socket));
        // Without this Beast may split a message into several frames; now each write goes out as
        // one.
        ws.auto_fragment(false);
        ws.accept();
        ws.binary(true);
        // The last message is cut to the rest: 1 MB is 15 messages of 65536 bytes and one of
        // 16960.
        for (size_t sent = 0; sent < total; sent += chunk.size())
            ws.write(net::buffer(chunk.data(), std::min(chunk.size(), total - sent)));
        beast::error_code ignored;
        // The close frame is what ends the receiving loops below.
        ws.close(websocket::close_code::normal, ignored);
    };
    for (int run = 0; run < 2; ++run) {
        net::io_context io;
        // Port 0 lets the system choose. The acceptor listens as soon as it is built, so the
        // client can connect even if the thread has not reached accept yet.
        tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
        const uint16_t port = acceptor.local_endpoint().port();
        // The lambda refers to locals of this iteration, so the thread has to be joined before
        // they go out of scope.
        std::thread server([&] { serve(acceptor); });
        uint64_t received = 0;
        // Connecting and the handshake are inside the timed span for both clients.
        const auto start = Clock::now();
        if (run == 0) {
            websocket::stream<tcp::socket> ws(io);
            ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
            ws.handshake("127.0.0.1", "/");
            beast::flat_buffer buffer;
            beast::error_code ec;
            // The server's close arrives as an error code. That read leaves the buffer empty, so
            // it adds nothing to the count.
            while (!ec) {
                ws.read(buffer, ec);
                received += buffer.size();
                buffer.consume(buffer.size());
            }
        } else {
            quenlark::transport::WsParams params;
            params.endpoint = {"127.0.0.1", port, false};
            params.path = "/";
            params.origin = "http://127.0.0.1";
            auto client = quenlark::transport::WsClient::connect(params);
            if (!client) {
                std::cerr << "connect failed\n";
                std::exit(1);
            }
            for (;;) {
                auto message = (*client)->readMessage();
                // Either a failed read or a close message ends the run; neither adds to the count.
                if (!message || message->kind == quenlark::transport::WsKind::Close)
                    break;
                received += message->payload.size();
            }
        }
        // Taken before the join, so waiting for the server thread to finish is not counted.
        const double seconds = secondsSince(start);
        server.join();
        std::printf("raw %zu MB, Beast server -> %s: %.3f s, %.1f MB/s (%llu bytes)\n", megabytes,
                    run == 0 ? "Beast client" : "WsClient", seconds, received / 1e6 / seconds,
                    static_cast<unsigned long long>(received));
    }
}

// Needs at least one sample; main sees to that by replacing a count below 1 with its default.
void percentiles(const char *what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    // The index is the sample count times q, rounded down and held to the last element: 1000
    // samples give 500 and 990, a single sample gives 0 for both.
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))]; };
    std::printf("%s: p50 %.3f ms, p99 %.3f ms (n=%zu)\n", what, at(0.5), at(0.99), samples.size());
}

void keyFigures(int count) {
    Cloud cloud;
    {
        Watcher watcher;
        CoreTerminal terminal(cloud, watcher);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the prompt
        std::vector<double> samples;
        // The seed is fixed, and the second part uses the same one, so both get the same series of
        // pauses.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> jitter(0, 4999);
        for (int i = 0; i < count; ++i) {
            uint64_t before;
            {
                // Read before the key is typed, so that an echo arriving at once still counts as
                // new.
                std::lock_guard lock(watcher.mutex);
                before = watcher.events;
            }
            // Keys come at random points of the core's 5 ms tick period.
            std::this_thread::sleep_for(std::chrono::microseconds(jitter(random)));
            // 'x' and DEL in turn, so the line never grows.
            const char key = i % 2 ? '\x7f' : 'x';
            const auto start = Clock::now();
            // A view of a single byte; `key` has no terminating zero, so the length must be given.
            terminal.type({&key, 1});
            // The lock is taken after typing. An event that came in between has already raised the
            // count, and the wait then returns at once.
            std::unique_lock lock(watcher.mutex);
            // If no event comes, the wait gives up and the sample goes in at about 5000 ms, so a
            // lost echo shows in the p99 and does not hang the run.
            watcher.changed.wait_for(lock, std::chrono::seconds(5), [&] { return watcher.events > before; });
            samples.push_back(secondsSince(start) * 1000);
        }
        percentiles("keystroke -> echo -> kind-5 event (core)", samples);
    }
    {
        BeastTerminal terminal(cloud);
        // Echo stays on here, since the echo is what is measured; the quotes keep the echoed
        // command from matching.
        terminal.type("echo __RE''ADY__\n");
        terminal.readUntil([](const std::string &tail) { return tail.find("__READY__") != std::string::npos; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<double> samples;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> jitter(0, 4999);
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(jitter(random)));
            const char key = i % 2 ? '\x7f' : 'x';
            const auto start = Clock::now();
            terminal.type({&key, 1});
            // Stops at the first message, whatever its content, just as the core's part stops at
            // the first event.
            terminal.readUntil([](const std::string &) { return true; });
            samples.push_back(secondsSince(start) * 1000);
        }
        percentiles("keystroke -> echo, Beast client on the same endpoint", samples);
    }
}

} // namespace

int main(int argc, char **argv) {
    const std::string figure = argc > 1 ? argv[1] : "";
    // A missing, zero or negative amount becomes the figure's default below, 50 MB or 1000 keys.
    // Text that is not a number makes stol throw.
    const long amount = argc > 2 ? std::stol(argv[2]) : 0;
    if (figure == "cat")
        catFigures(amount > 0 ? amount : 50);
    else if (figure == "raw")
        rawFigures(amount > 0 ? amount : 50);
    else if (figure == "keys")
        keyFigures(amount > 0 ? static_cast<int>(amount) : 1000);
    else {
        std::cerr << "usage: core_ws_bench cat [MB] | raw [MB] | keys [N]\n";
        return 2;
    }
    return 0;
}
