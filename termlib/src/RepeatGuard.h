// RepeatGuard: watches the byte stream on its way into libvterm for REP
// (ECMA-48 CSI Ps b, "repeat the preceding graphic character"), which
// terminfo's xterm-256color entry lets curses programs send.
//
// libvterm 0.1.4's REP crashes or never returns in several states (a wide
// character from the last column, after leaving the alternate screen, a huge
// count, nothing or a zero-width character to repeat). So the guard follows
// the stream with a small ECMA-48 parser, remembers the last graphic
// character, and hands every REP to its owner, which prints the character
// itself; libvterm never sees a REP.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace qlt {

class RepeatGuard {
public:
    struct Sink {
        virtual ~Sink() = default;
        virtual void pass(std::string_view bytes) = 0;
        // A REP with its count; `last` is the preceding graphic character (0: none).
        virtual void repeat(uint32_t count, char32_t last) = 0;
    };

    void feed(std::string_view bytes, Sink &sink);
    // Back to the ground state (after the owner cancelled a sequence with CAN).
    void reset();

private:
    enum class State { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape };
    void text(unsigned char byte);

    State m_state = State::Ground;
    char32_t m_last = 0;
    char32_t m_utf8 = 0;  // code point being decoded
    int m_utf8Left = 0;   // continuation bytes still expected
    uint64_t m_param = 0; // first CSI parameter
    bool m_firstParamDone = false;
    bool m_plainCsi = true; // no private marker or intermediate bytes
};

} // namespace qlt
