// Differential tests: the same byte streams go to our screen model and to
// libvterm, and the cells (characters, widths, colours, attributes) and the
// cursor are compared. The streams are real program output (corpus/, captured
// by capture.py) and random escape sequences with resizes.
//
// Where libvterm 0.1.4 is wrong, the comparison knows it by name (see
// Oracle.h); everything else must match exactly.
#include "Oracle.h"
#include "TermScreen.h"

#include "../core/TermTestUtil.h"

#include <gtest/gtest.h>

#include <vterm.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

namespace differentialtests {

using namespace qlt;
using qlt::test::compare;
using qlt::test::dump;
using qlt::test::Oracle;

namespace {

std::string readCorpus(const std::string &name) {
    std::ifstream in(std::string(QLT_CORPUS_DIR) + "/" + name + ".bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(Differential, RealProgramOutput) {
    for (const char *name : {"ls-color", "git-log-graph", "vim", "top"}) {
        const std::string bytes = readCorpus(name);
        ASSERT_FALSE(bytes.empty()) << name;
        test::CaptureListener l;
        TermScreen ours(24, 80, 1000, l);
        Oracle oracle(24, 80);
        // Compared after every chunk of a pty-sized read, split where reads split.
        for (size_t at = 0; at < bytes.size(); at += 512) {
            const std::string_view chunk = std::string_view(bytes).substr(at, 512);
            ours.write(chunk);
            oracle.write(chunk);
            const std::string diff = compare(ours, oracle);
            ASSERT_EQ(diff, "") << name << " after byte " << at + chunk.size();
        }
    }
}

TEST(Differential, RandomSequencesWithResizes) {
    // Whole sequences in random order, in the alternate screen (Reflow), with
    // random resizes; no REP (Rep) and no wide characters (the three wide
    // character divergences above leave too little to compare; the corpus
    // holds wide characters as programs write them).
    const std::vector<std::string> tokens = {
        "\x1b[5;10r",
        "\x1b[2;3r",
        "\x1b[r",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\n\r",
        "\r",
        "\x08",
        "\t",
        "\x1b[50C",
        "\x1b[50D",
        "\x1b"
        "M\r",
        "\x1b"
        "D\r",
        "\x1b"
        "E",
        "\x1b[3L\r",
        "\x1b[3M\r",
        "\x1b[r\x1b[3@",
        "\x1b[r\x1b[3P",
        "\x1b[3S",
        "\x1b[3T",
        "\x1b[2X\r",
        "x",
        "hello ",
        "\x1b[20;40H",
        "\x1b[J\r",
        "\x1b[1J\r",
        "\x1b[K\r",
        "\x1b[1K\r",
        "\x1b[2K\r",
        "\x1b[4l",
        "\x1b[1;31m",
        "\x1b[0m",
        "\x1b[44m",
        "\x1b[38;5;200m",
        "\x1b[48;2;1;2;3m",
        "\x1b[1;4;7m",
        "\x1b[22;24;27m",
        "\x1b[3G",
        "\x1b[7d",
        "\x1b(0lqk\x1b(B",
        "\xc3\xa9",
        "\x1b[H",
        "\x1b[?25l",
        "\x1b[?25h",
    };
    std::mt19937 rng(23);
    std::uniform_int_distribution<size_t> pick(0, tokens.size() - 1), len(1, 12), action(0, 99);
    for (int stream = 0; stream < 40; ++stream) {
        test::CaptureListener l;
        int rows = 12, cols = 40;
        TermScreen ours(rows, cols, 100, l);
        Oracle oracle(rows, cols);
        const std::string start = "\x1b[?1049h";
        ours.write(start);
        oracle.write(start);
        std::string history;
        for (int round = 0; round < 150; ++round) {
            // Compared after every token, so a failure names the token that diverged.
            for (size_t i = 0, n = len(rng); i < n; ++i) {
                const std::string &token = tokens[pick(rng)];
                history += token;
                ours.write(token);
                oracle.write(token);
                const std::string diff = compare(ours, oracle);
                if (!diff.empty())
                    if (const char *path = std::getenv("QLT_DIFF_HISTORY")) // to replay a failure by hand
                        std::ofstream(path, std::ios::binary) << history;
                ASSERT_EQ(diff, "") << "stream " << stream << " round " << round << "\n"
                                    << dump(ours, oracle) << history;
            }
            if (action(rng) < 8) {
                // Margins, pen and saved cursor back to a state every model
                // agrees on before the size changes (ResizeFillsWithPen).
                const std::string prelude = "\x1b[0m\x1b[r\x1b[H\x1b"
                                            "7";
                ours.write(prelude);
                oracle.write(prelude);
                rows = 10 + int(action(rng) % 13); // room for the margins the tokens set
                cols = 3 + int(action(rng) % 60);
                ours.resize(rows, cols);
                vterm_set_size(oracle.vt, rows, cols);
                history += "<resize " + std::to_string(rows) + "x" + std::to_string(cols) + ">";
            }
            const std::string diff = compare(ours, oracle);
            ASSERT_EQ(diff, "") << "stream " << stream << " round " << round << "\n" << history;
        }
    }
}

} // namespace differentialtests
