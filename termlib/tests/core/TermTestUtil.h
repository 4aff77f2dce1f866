// Helpers shared by the emulator tests.
#pragma once

#include "KeyEncoder.h"
#include "TermScreen.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace qlt::test {

// A listener that keeps what the terminal sends to the child.
struct CaptureListener : TermScreen::Listener {
    std::string output;
    int bells = 0;
    void onTerminalOutput(std::string_view bytes) override { output.append(bytes); }
    void onBell() override { ++bells; }
};

inline std::string lineText(const Line &line) {
    std::string out;
    std::u32string marks;
    for (size_t i = 0; i < line.size(); ++i) {
        const Cell &c = line[i];
        if (c.width == 0)
            continue;
        appendUtf8(out, c.ch ? c.ch : U' ');
        marks.clear();
        line.marksOf(int(i), marks);
        for (const char32_t m : marks)
            appendUtf8(out, m);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The live screen, rows joined with '\n', trailing blank rows dropped.
inline std::string screenText(const TermScreen &screen) {
    std::string out;
    Line line;
    for (int r = 0; r < screen.rows(); ++r) {
        screen.screenRow(r, line);
        out += lineText(line);
        out += '\n';
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Polls `done` until it holds or the deadline passes; `step` runs each round.
inline bool waitFor(const std::function<bool()> &done, const std::function<void()> &step = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (step)
            step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (step)
        step();
    return done();
}

} // namespace qlt::test
