// Terminal throughput and idle cost.
//
//   termlib_bench [megabytes=50] [payloads=012] [model]
//
// Writes three payloads of the given size (plain scrolling lines; dense
// 256-colour and true-colour SGR before every character; wide CJK and emoji
// with colour) and measures on each, on the same bytes:
//   cat       `cat payload > /dev/null`: the limit of reading the file
//   vterm     libvterm alone (screen layer, no callbacks) fed from memory
//   model     our OSC scanner, parser and screen, fed from memory
//   core      a termlib surface running `cat payload` on its pty, ticked on wake-ups, no drawing
//   drawn     the same with a TerminalRenderItem in a window of 160x50 cells
//   alacritty `alacritty -e cat payload` at 160x50 cells, when DISPLAY is set
// then the CPU used by 10 idle surfaces (shells waiting for input) over 5 s.
// With "model" only the runs fed from memory (vterm, model) are timed, which
// is the quick loop to profile the parser and screen under perf.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise (xcb under Xvfb for
// the comparison with alacritty).
#include "OscScanner.h"
#include "Surface.h"
#include "TermScreen.h"
#include "quenlark_term.h"
#include "termlib/TerminalRenderItem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

void appendUtf8(std::string &out, char32_t c) {
    if (c < 0x80)
        out.push_back(char(c));
    else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// One 1 MiB block of the given kind (0 plain, 1 colour, 2 wide Unicode with colour).
std::string block(int kind, std::mt19937 &rng) {
    constexpr size_t kSize = 1u << 20;
    std::string out;
    out.reserve(kSize + 256);
    std::uniform_int_distribution<int> printable(33, 126), len(20, 120), colour(0, 255), word(2, 9);
    while (out.size() < kSize) {
        if (kind == 0) {
            const int n = len(rng);
            for (int i = 0; i < n; ++i)
                out.push_back(i % word(rng) == 0 ? ' ' : char(printable(rng)));
        } else if (kind == 1) {
            for (int i = 0; i < 80; ++i) {
                if (i % 3 == 0)
                    out += "\x1b[38;2;" + std::to_string(colour(rng)) + ";" + std::to_string(colour(rng)) + ";" +
                           std::to_string(colour(rng)) + "m";
                else
                    out += "\x1b[38;5;" + std::to_string(colour(rng)) + ";48;5;" + std::to_string(colour(rng)) + "m";
                out.push_back(char(printable(rng)));
            }
            out += "\x1b[0m";
        } else {
            std::uniform_int_distribution<int> cjk(0x4E00, 0x9FFF), emoji(0x1F600, 0x1F64F), latin(0xC0, 0x17F);
            for (int i = 0; i < 36; ++i) {
                const int pick = i % 6;
                if (i % 4 == 0)
                    out += "\x1b[38;5;" + std::to_string(colour(rng)) + "m";
                appendUtf8(out, pick == 5   ? char32_t(emoji(rng))
                                : pick == 4 ? char32_t(latin(rng))
                                            : char32_t(cjk(rng)));
            }
            out += "\x1b[0m";
        }
        out.push_back('\n');
    }
    return out;
}

// Seconds from starting alacritty on `cat path` at 160x50 cells until it
// exits; -1 when it cannot run.
double runAlacritty(const std::string &path) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || std::system("command -v alacritty > /dev/null") != 0)
        return -1;
    const char *argv[] = {"alacritty",
                          "--config-file",
                          "/dev/null",
                          "-o",
                          "window.dimensions.columns=160",
                          "-o",
                          "window.dimensions.lines=50",
                          "-o",
                          "scrolling.history=10000",
                          "-e",
                          "cat",
                          path.c_str(),
                          nullptr};
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "alacritty", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double runCat(const std::string &path) {
    const std::string cmd = "cat '" + path + "' > /dev/null";
    const char *argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        return -1;
    int status;
    waitpid(pid, &status, 0);
    return seconds(Clock::now() - start);
}

// The payload as the terminal reads it from the pty (which turns "\n" into
// "\r\n"), in 64 KiB reads; made before timing, so runs fed from memory time
// only the emulator.
std::vector<std::string> ptyChunks(const std::string &data) {
    std::vector<std::string> chunks;
    std::string chunk;
    for (char c : data) {
        if (c == '\n')
            chunk.push_back('\r');
        chunk.push_back(c);
        if (chunk.size() >= 65536)
            chunks.push_back(std::move(chunk)), chunk.clear();
    }
    if (!chunk.empty())
        chunks.push_back(std::move(chunk));
    return chunks;
}

double runVterm(const std::vector<std::string> &chunks) {
    VTerm *vt = vterm_new(50, 160);
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    const auto start = Clock::now();
    for (const std::string &chunk : chunks) {
        vterm_input_write(vt, chunk.data(), chunk.size());
        vterm_screen_flush_damage(screen);
    }
    const double t = seconds(Clock::now() - start);
    vterm_free(vt);
    return t;
}

// Our model without the pty: OSC scanner, parser and screen, fed from memory
// like the libvterm-only run.
// `warm`: the bytes go through once untimed first, so the timed pass runs
// with the scrollback full (its rows recycled, no memory touched anew).
double runModel(const std::vector<std::string> &chunks, bool warm = false) {
    struct Sink : qlt::TermScreen::Listener, qlt::OscScanner::Sink {
        qlt::TermScreen *screen = nullptr;
        void onTerminalOutput(std::string_view) override {}
        void onBell() override {}
        void passThrough(std::string_view b) override { screen->write(b); }
        void osc(std::string_view, qlt::OscScanner::Terminator) override {}
    } sink;
    qlt::TermScreen screen(50, 160, 10000, sink);
    sink.screen = &screen;
    qlt::OscScanner scanner;
    auto feedAll = [&] {
        for (const std::string &chunk : chunks)
            scanner.feed(chunk, sink);
    };
    if (warm)
        feedAll();
    const auto start = Clock::now();
    feedAll();
    return seconds(Clock::now() - start);
}

struct Bench {
    qlt_config_t config = nullptr;
    qlt_app_t app = nullptr;
    int closes = 0;
    QEventLoop *waiting = nullptr;
};

// Runs the event loop for `ms` milliseconds, sleeping while nothing happens.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

Bench *gBench;

qlt_runtime_config_s runtime() {
    qlt_runtime_config_s rt{};
    rt.wakeup_cb = [](void *) {
        QMetaObject::invokeMethod(
            qApp, [] { qlt_app_tick(gBench->app); }, Qt::QueuedConnection);
    };
    rt.close_surface_cb = [](void *, bool) {
        ++gBench->closes;
        if (gBench->waiting)
            gBench->waiting->quit();
    };
    return rt;
}

// Time from creating a surface running `cat path` until it asks to close.
double runSurface(const std::string &path, bool drawn, int &frames) {
    const std::string cmd = "exec cat '" + path + "'";
    qlt_surface_config_s c = qlt_surface_config_new();
    c.command = cmd.c_str();
    QQuickWindow window;
    TerminalRenderItem *item = nullptr;
    gBench->closes = 0;
    const auto start = Clock::now();
    qlt_surface_t s = qlt_surface_new(gBench->app, &c);
    if (drawn) {
        item = new TerminalRenderItem(window.contentItem());
        item->setSurface(s);
        // 160x50 cells of the item's font, as alacritty is given.
        const QSize cell = item->cellSizePixels();
        const QSizeF size(160.0 * cell.width() / window.devicePixelRatio(),
                          50.0 * cell.height() / window.devicePixelRatio());
        window.resize(size.toSize());
        item->setSize(size);
        window.show();
    } else {
        qlt::Surface::from(s)->setCellSize(8, 16);
        qlt_surface_set_size(s, 1280, 800);
    }
    QEventLoop loop;
    gBench->waiting = &loop;
    if (gBench->closes == 0)
        loop.exec();
    gBench->waiting = nullptr;
    const double t = seconds(Clock::now() - start);
    frames = item ? item->framesPainted() : 0;
    if (item)
        item->setSurface(nullptr);
    qlt_surface_free(s);
    return t;
}

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const std::string kinds = argc > 2 ? argv[2] : "012"; // which payloads to run
    const bool modelOnly = argc > 3 && std::string_view(argv[3]) == "model";

    Bench bench;
    gBench = &bench;
    bench.config = qlt_config_new();
    qlt_config_finalize(bench.config);
    const qlt_runtime_config_s rt = runtime();
    bench.app = qlt_app_new(&rt, bench.config);
    // Ticks come from wake-ups only, as the host contract allows: no timer.

    std::printf("platform: %s; payloads of %d MiB; grid 160x50, scrollback 10000\n\n",
                qPrintable(QGuiApplication::platformName()), megabytes);
    std::printf("| payload | cat | libvterm alone | model alone | model vs libvterm | model, scrollback full | "
                "surface, no drawing | surface, drawn (frames) | alacritty | drawn vs alacritty |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n");
    const char *names[] = {"plain lines", "dense 256/true-colour SGR", "wide CJK/emoji with colour"};
    for (int kind = 0; kind < 3; ++kind) {
        if (kinds.find(char('0' + kind)) == std::string::npos)
            continue;
        const std::string path = "/tmp/termlib-bench-" + std::to_string(getpid()) + "-" + std::to_string(kind);
        std::string data;
        data.reserve(size_t(megabytes) << 20);
        std::mt19937 rng(42 + kind);
        for (int i = 0; i < megabytes; ++i)
            data += block(kind, rng);
        std::ofstream(path, std::ios::binary) << data;

        const double tCat = runCat(path);
        const std::vector<std::string> chunks = ptyChunks(data);
        const double tVterm = runVterm(chunks);
        const double tModel = runModel(chunks);
        const double tWarm = runModel(chunks, true);
        int frames = 0;
        const double tCore = modelOnly ? 0 : runSurface(path, false, frames);
        const double tDrawn = modelOnly ? 0 : runSurface(path, true, frames);
        const double tAlacritty = modelOnly ? -1 : runAlacritty(path);
        std::remove(path.c_str());
        char alacritty[64] = "n/a", ratio[64] = "n/a";
        if (tAlacritty > 0) {
            std::snprintf(alacritty, sizeof alacritty, "%.2f s", tAlacritty);
            std::snprintf(ratio, sizeof ratio, "%.2f", tDrawn / tAlacritty);
        }
        std::printf(
            "| %s | %.3f s | %.3f s | %.3f s | %.2fx faster | %.3f s (%.2fx) | %.2f s | %.2f s (%d) | %s | %s |\n",
            names[kind], tCat, tVterm, tModel, tVterm / tModel, tWarm, tVterm / tWarm, tCore, tDrawn, frames, alacritty,
            ratio);
        std::fflush(stdout);
    }

    if (modelOnly) {
        qlt_app_free(bench.app);
        qlt_config_free(bench.config);
        return 0;
    }
    // Idle: 10 surfaces with shells waiting for input, drawn in one window.
    QQuickWindow window;
    window.resize(1600, 1000);
    window.show();
    std::vector<qlt_surface_t> idle;
    std::vector<TerminalRenderItem *> items;
    for (int i = 0; i < 10; ++i) {
        qlt_surface_config_s c = qlt_surface_config_new();
        c.command = "exec sh";
        idle.push_back(qlt_surface_new(bench.app, &c));
        auto *item = new TerminalRenderItem(window.contentItem());
        item->setPosition(QPointF((i % 5) * 320, (i / 5) * 500));
        item->setSize(QSizeF(320, 500));
        item->setSurface(idle.back());
        items.push_back(item);
    }
    runFor(1000);
    int framesBefore = 0;
    for (auto *item : items)
        framesBefore += item->framesPainted();
    const double cpu0 = cpuSeconds();
    QElapsedTimer idleTimer;
    idleTimer.start();
    runFor(5000);
    const double cpu = cpuSeconds() - cpu0;
    int framesAfter = 0;
    for (auto *item : items)
        framesAfter += item->framesPainted();
    std::printf("\nidle, 10 surfaces for %.1f s: CPU %.2f%% of one core, %d frames drawn\n",
                idleTimer.elapsed() / 1000.0, 100.0 * cpu / (idleTimer.elapsed() / 1000.0), framesAfter - framesBefore);
    for (size_t i = 0; i < idle.size(); ++i) {
        items[i]->setSurface(nullptr);
        qlt_surface_free(idle[i]);
    }
    qlt_app_free(bench.app);
    qlt_config_free(bench.config);
    return 0;
}
