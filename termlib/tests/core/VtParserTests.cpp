#include "VtParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace vtparsertests {

using namespace qlt;

namespace {

// Writes what the parser hands over as text: "csi ?|1,-,22|sub 2|h" for a
// CSI (prefix, values with "-" for a missing one, sub-parameter flags, final),
// "text abc" for printable runs, "codepoints 233 65533" for other text.
struct Recorder : VtParser::Handler {
    std::vector<std::string> events;
    void printAscii(const char *bytes, size_t n) override {
        if (!events.empty() && events.back().starts_with("text "))
            events.back().append(bytes, n);
        else
            events.push_back("text " + std::string(bytes, n));
    }
    void printCodepoints(const char32_t *cps, size_t n) override {
        if (events.empty() || !events.back().starts_with("codepoints"))
            events.push_back("codepoints");
        for (size_t i = 0; i < n; ++i)
            events.back() += ' ' + std::to_string(uint32_t(cps[i]));
    }
    void execute(uint32_t c) override { events.push_back("control " + std::to_string(c)); }
    void escDispatch(std::string_view, char final) override { events.push_back(std::string("esc ") + final); }
    void csiDispatch(char prefix, const CsiParams &params, std::string_view intermediates, char final) override {
        std::string e = "csi ";
        if (prefix)
            e += prefix;
        e += '|';
        for (int i = 0; i < params.count; ++i) {
            if (i)
                e += ',';
            e += params.value[i] == CsiParams::kDefault ? "-" : std::to_string(params.value[i]);
        }
        if (params.subMask)
            e += "|sub " + std::to_string(params.subMask);
        e += '|';
        e.append(intermediates);
        e += final;
        events.push_back(e);
    }
};

} // namespace

// CSI parameters read the same whether the sequence comes whole (with text
// after it, as in coloured output, long enough for sequences to be read
// whole) or split at any byte: every digit count, empty parameters,
// sub-parameters, the cap on values and on their number.
TEST(VtParser, CsiParametersWholeOrSplit) {
    struct Case {
        std::string params;
        std::string expected; // the csi event
    };
    std::string empties = "-"; // as many empty parameters as are kept
    for (int k = 1; k < CsiParams::kMax; ++k)
        empties += ",-";
    const std::string many = "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26m";
    const Case cases[] = {
        {"m", "csi ||m"},
        {"0m", "csi |0|m"},
        {"1;22;333;4444;55555;666666;7777777m", "csi |1,22,333,4444,55555,666666,7777777|m"},
        {"88888888;999999999;12345678901m", "csi |88888888,999999999,123456789|m"},
        {"38;5;196;48;5;21m", "csi |38,5,196,48,5,21|m"},
        {"38;2;255;0;127m", "csi |38,2,255,0,127|m"},
        {";;5;m", "csi |-,-,5,-|m"},
        {"007;0010m", "csi |7,10|m"},
        {"38:2::10:20:30m", "csi |38,2,-,10,20,30|sub 62|m"},
        {"?25;1049h", "csi ?|25,1049|h"},
        {"2 q", "csi |2| q"},
        {many, "csi |1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24|m"},
        {std::string(28, ';') + "m", "csi |" + empties + "|m"},
        {"999;1000;99m", "csi |999,1000,99|m"},
        {"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15H", "csi |1,2,3,4,5,6,7,8,9,10,11,12,13,14,15|H"},
        {"5;~", "csi |5,-|~"},
        {"48;2;1;22;255;38;5;0m", "csi |48,2,1,22,255,38,5,0|m"},
        {"38;5;256m", "csi |38,5,256|m"},
        {"38;5;1;48;5;2;1m", "csi |38,5,1,48,5,2,1|m"},
        {"38;2;1;2m", "csi |38,2,1,2|m"},
        {"38;2;1:2;3m", "csi |38,2,1,2,3|sub 8|m"},
        {"38;5;;48;5;2m", "csi |38,5,-,48,5,2|m"},
        {"38;5;1;48;5;2H", "csi |38,5,1,48,5,2|H"},
        {"38;6;1m", "csi |38,6,1|m"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params);
        const std::string tail = "bcdefghijklmnopqrstuvwxyzBCDEFGHIJKLMNOPQRSTUVWXYZ";
        const std::string stream = "a\x1b[" + c.params + tail;
        const std::vector<std::string> expected = {"text a", c.expected, "text " + tail};
        for (size_t cut = 0; cut <= stream.size(); ++cut) {
            Recorder r;
            VtParser parser;
            parser.feed(std::string_view(stream).substr(0, cut), r);
            parser.feed(std::string_view(stream).substr(cut), r);
            ASSERT_EQ(r.events, expected) << "split at " << cut;
        }
        Recorder r;
        VtParser parser;
        for (const char ch : stream)
            parser.feed(std::string_view(&ch, 1), r);
        ASSERT_EQ(r.events, expected) << "byte by byte";
    }
}

// Coloured output with every kind of oddity mixed in (extended colours
// whole and broken, long and empty parameters, colons, prefixes,
// intermediates, controls and escapes inside sequences, bytes above ASCII,
// DEL, text that looks like parameters) reads the same whole, in random
// pieces and byte by byte.
TEST(VtParser, RandomSequencesReadTheSameInAnyPieces) {
    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char *odd[] = {":",    "?",     ">",    " ",    "\"",       "\n",   "\r",
                         "\x1b", "\x1b[", "\x18", "\x7f", "\xc3\xa9", "\x9b", "\x80"};
    for (int round = 0; round < 200; ++round) {
        std::string stream;
        while (stream.size() < 600) {
            stream += "\x1b[";
            const int params = pick(8);
            for (int k = 0; k < params; ++k) {
                if (k)
                    stream += pick(30) ? ";" : odd[pick(int(std::size(odd)))];
                if (pick(2)) { // the words of extended colours
                    stream += std::array{"38", "48", "5", "2"}[size_t(pick(4))];
                    continue;
                }
                const int digits = pick(10) ? pick(4) : 4 + pick(6);
                for (int d = 0; d < digits; ++d)
                    stream += char('0' + pick(10));
            }
            stream += "mHJK@~`"[pick(7)];
            if (pick(3))
                stream += char(0x21 + pick(0x5e)); // the lone character of coloured output
            else if (pick(2))
                stream += pick(2) ? "text" : "48;5;1m";
        }
        SCOPED_TRACE(round);
        Recorder whole;
        VtParser parser;
        parser.feed(stream, whole);
        Recorder bytes, pieces;
        VtParser byByte, inPieces;
        for (const char ch : stream)
            byByte.feed(std::string_view(&ch, 1), bytes);
        for (size_t at = 0; at < stream.size();) {
            const size_t len = std::min(stream.size() - at, size_t(1 + pick(80)));
            inPieces.feed(std::string_view(stream).substr(at, len), pieces);
            at += len;
        }
        ASSERT_EQ(whole.events, bytes.events);
        ASSERT_EQ(pieces.events, bytes.events);
    }
}

} // namespace vtparsertests
