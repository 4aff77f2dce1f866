// VtParser: the byte-level state machine of ECMA-48 and DEC's video terminals
// as xterm reads them (ground, escape, CSI, DCS and string states), decoding
// UTF-8 on the way. Runs of printable ASCII are handed over whole; other text
// is decoded into short runs of code points. Sequences may be split across
// feeds at any byte. Strings (OSC, SOS/PM/APC) are skipped: the OSC strings
// the library acts on are taken out of the stream before it reaches the
// parser. A DCS string is handed over when it is short (DECRQSS); longer ones
// (sixel images, key definitions) are skipped. Not thread-safe; one parser
// per screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qlt {

// A CSI's parameters: values in order, with sub-parameters (after a colon,
// ECMA-48 8.3.2 as T.416 uses it for colours) flagged.
struct CsiParams {
    static constexpr int kMax = 24;
    static constexpr int kDefault = -1;
    int32_t value[kMax];
    uint32_t subMask = 0; // bit i: value i follows a colon
    int count = 0;

    // The i-th value, or `fallback` when missing or empty (ECMA-48 default).
    int32_t get(int i, int32_t fallback) const { return i < count && value[i] != kDefault ? value[i] : fallback; }
    bool isSub(int i) const { return i < count && (subMask >> i) & 1; }
};

// One extended colour of an SGR sequence: `selector` 38 (foreground) or 48
// (background), `kind` 5 (a palette index in value[0]) or 2 (red, green and
// blue in value[0..2]).
struct SgrColour {
    uint8_t selector;
    uint8_t kind;
    uint8_t value[3];
};

class VtParser {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        // Printable ASCII bytes 0x20..0x7e.
        virtual void printAscii(const char *bytes, size_t n) = 0;
        // One printable ASCII byte between two sequences (coloured output).
        virtual void printLoneAscii(char byte) { printAscii(&byte, 1); }
        // Decoded code points other than controls (may include ASCII).
        virtual void printCodepoints(const char32_t *cps, size_t n) = 0;
        // C0 controls and C1 controls that are not sequence introducers.
        virtual void execute(uint32_t control) = 0;
        // ESC [intermediates] final.
        virtual void escDispatch(std::string_view intermediates, char final) = 0;
        // CSI [prefix] params [intermediates] final; prefix is one of < = > ? or 0.
        virtual void csiDispatch(char prefix, const CsiParams &params, std::string_view intermediates, char final) = 0;
        // An SGR sequence of nothing but one or two extended colours (`ESC [
        // 38;5;N m`, `ESC [ 38;2;R;G;B;48;5;N m`), the commonest sequence of
        // coloured output; by default handed over as the CSI it is.
        virtual void selectColours(const SgrColour *colours, int n);
        // A DCS string of at most kMaxDcs bytes (between the introducer and
        // ST), ended by ST; one cancelled (CAN, SUB, another ESC) is dropped.
        virtual void dcsDispatch(std::string_view body) { (void)body; }
    };
    static constexpr size_t kMaxDcs = 64;

    // Feeds child output; calls the handler as sequences complete.
    void feed(std::string_view bytes, Handler &handler);
    // Back to the ground state, dropping any unfinished sequence.
    void reset();

private:
    enum class State : uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        DcsString, // kept for the handler while short
        OscString,
        IgnoredString, // SOS, PM, APC
    };

    size_t ground(const unsigned char *p, size_t n, Handler &handler);
    void byte(unsigned char c, Handler &handler);
    void control(uint32_t c, Handler &handler);
    void clearSequence();
    void enterString(State state);
    void appendDcs(const unsigned char *p, size_t n);
    void param(unsigned char c);
    size_t csiParams(const unsigned char *p, size_t i, size_t n);
    size_t csiWhole(const unsigned char *p, size_t i, size_t n, Handler &handler);
    bool loneCharThenCsi(const unsigned char *p, size_t &i, size_t n, Handler &handler);
    size_t sgrColours(const unsigned char *p, size_t i, size_t n, Handler &handler);
    void dispatchCsi(char final, Handler &handler);
    void intermediate(unsigned char c);

    State m_state = State::Ground;
    bool m_stringEscape = false; // ESC seen inside a string: ST or an abort
    char m_prefix = 0;
    bool m_overflow = false; // too many intermediates: the sequence is dropped
    CsiParams m_params;
    bool m_paramStarted = false;
    char m_intermediates[2];
    uint8_t m_intermediateCount = 0;
    char m_dcs[kMaxDcs];
    size_t m_dcsLength = 0; // above kMaxDcs: too long, dropped
    // UTF-8 decoding across feeds.
    char32_t m_utf8 = 0;
    char32_t m_utf8Min = 0;
    int m_utf8Left = 0;
};

} // namespace qlt
