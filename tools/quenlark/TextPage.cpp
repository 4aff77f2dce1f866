// `quenlark tui`: a full-screen page on the alternate screen listing the
// project's runs, redrawn every second, until "q" is typed.

#include "Runtime.h"

#include "Runs.h"
#include "StandinSupport.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using nlohmann::json;

namespace standin {

namespace {

// Writes straight to the descriptor. A write may take only part of the text, so the loop goes on
// from `written`; an interrupted call is repeated from the same place, and any other error or a
// zero ends it quietly with the rest unwritten.
void put(const std::string &text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += static_cast<std::size_t>(n);
    }
}

// Builds the whole page in one string and hands it to put() in one go. The state is read through
// an update that changes nothing, so drawing leaves the file as it is.
void draw() {
    winsize size{};
    // The call fails when standard output is not a terminal, and a terminal may report zero
    // columns; both fall back to 24 rows of 80.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        size = {24, 80, 0, 0};
    std::string page = "\x1b[H\x1b[2J\x1b[1mQuenlark runtime\x1b[0m  " + projectDirectory() + "\r\n\r\n";
    page += "\x1b[4mRUN        WORKFLOW          STATUS\x1b[0m\r\n";
    const json state = withState(runStateFile, seedRunState, [](json &) {});
    const auto now = nowMs();
    // Title, blank line and heading take rows 1 to 3. With 24 rows the loop fills rows 4 to 21, 18
    // runs at most, which keeps the prompt's bottom row free.
    int line = 4;
    for (auto it = state["runs"].rbegin(); it != state["runs"].rend() && line < size.ws_row - 2; ++it, ++line) {
        const json summary = viewRun(*it, now).summary;
        char row[160];
        std::snprintf(row, sizeof row, "%-10.10s %-17.17s %s\r\n", summary["runId"].get<std::string>().c_str(),
                      summary["workflowName"].get<std::string>().c_str(), summary["status"].get<std::string>().c_str());
        page += row;
    }
    if (state["runs"].empty())
        page += "No runs yet.\r\n";
    page += "\x1b[" + std::to_string(size.ws_row) + ";1HPress q to quit";
    put(page);
}

} // namespace

void runTextPage() {
    projectDirectory();
    termios saved{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        // Without line mode a read returns on the first key, with no Enter needed, and the key is
        // not echoed into the page.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    put("\x1b[?1049h\x1b[?25l");
    for (bool done = false; !done;) {
        draw();
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // A timeout or an interrupted poll leads back to draw(), which gives the redraw every
        // second.
        if (::poll(&input, 1, 1000) <= 0)
            continue;
        char byte = 0;
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        // The end of the input counts as quitting too; otherwise poll() would report it at once
        // each time and the loop would spin.
        done = n == 0 || (n < 0 && errno != EINTR) || byte == 'q' || byte == 'Q';
    }
    put("\x1b[?25h\x1b[?1049l");
    if (terminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

} // namespace standin
