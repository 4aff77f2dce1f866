// libFuzzer target: child output through the OSC scanner and OSC commands
// into the screen model, with resizes and viewport scrolls in between. The
// input is read twice: once as raw child output, once as a script of
// operations (see runScript). Any crash, sanitizer report, hang or broken
// invariant of the grid is a finding.
#include "OscCommand.h"
#include "OscScanner.h"
#include "TermScreen.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

struct Feed : qlt::TermScreen::Listener, qlt::OscScanner::Sink {
    qlt::TermScreen *screen = nullptr;
    void onTerminalOutput(std::string_view) override {}
    void onBell() override {}
    void passThrough(std::string_view bytes) override { screen->write(bytes); }
    void osc(std::string_view payload, qlt::OscScanner::Terminator) override {
        const qlt::OscCommand command = qlt::parseOsc(payload, "host");
        if (auto *colours = std::get_if<qlt::OscColours>(&command))
            screen->applyColours(*colours, "\x07");
        else if (auto *title = std::get_if<qlt::OscTitle>(&command))
            screen->setTitle(title->title);
    }
};

void check(const qlt::TermScreen &s) {
    if (s.cursorRow() < 0 || s.cursorRow() >= s.rows() || s.cursorCol() < 0 || s.cursorCol() >= s.cols())
        std::abort();
    if (s.viewOffset() < 0 || size_t(s.viewOffset()) > s.scrollback().size())
        std::abort();
    qlt::Line line;
    for (int r = 0; r < s.rows(); ++r) {
        s.viewRow(r, line);
        if (line.size() != size_t(s.cols()))
            std::abort();
        for (size_t c = 0; c < line.size(); ++c)
            if ((line[c].width == 2) != (c + 1 < line.size() && line[c + 1].width == 0))
                std::abort(); // a wide character without its other half, or a stray half
    }
}

// Operations, each led by one byte: 00xxxxxx resize to the next two bytes,
// 01xxxxxx scroll the viewport by the next byte, 1nnnnnnn the next n+1
// bytes as child output.
void runScript(const uint8_t *data, size_t size) {
    Feed feed;
    qlt::TermScreen screen(10, 30, 40, feed);
    feed.screen = &screen;
    qlt::OscScanner scanner(4096);
    size_t i = 0;
    while (i < size) {
        const uint8_t op = data[i++];
        if ((op & 0x80) != 0) {
            const size_t n = std::min<size_t>((op & 0x7f) + 1u, size - i);
            scanner.feed(std::string_view(reinterpret_cast<const char *>(data + i), n), feed);
            i += n;
        } else if ((op & 0x40) == 0) {
            if (i + 2 > size)
                break;
            screen.resize(1 + data[i] % 40, 1 + data[i + 1] % 120);
            i += 2;
        } else {
            if (i + 1 > size)
                break;
            screen.scrollViewport(int(data[i]) - 128);
            i += 1;
        }
        check(screen);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        Feed feed;
        qlt::TermScreen screen(24, 80, 100, feed);
        feed.screen = &screen;
        qlt::OscScanner scanner(4096);
        scanner.feed(std::string_view(reinterpret_cast<const char *>(data), size), feed);
        check(screen);
    }
    runScript(data, size);
    return 0;
}
