/*
 * Splits a byte stream into plain runs, handed on through passThrough, and OSC payloads, handed to
 * osc once their terminator arrives. feed is a state machine whose state, payload and overflow
 * flag live in the object, so a string may be spread over many calls. Ground looks for ESC ], Body
 * collects up to BEL, ESC, CAN or SUB, and the two escape states decide what an ESC meant once the
 * next byte is known.
 */
#include "OscScanner.h"

#include "ControlBytes.h"

#include <cstring>

namespace qlt {

// After an overflow the rest of the string is thrown away here while feed goes on looking for its
// end, so none of it reaches passThrough. A payload of exactly m_maxLength bytes is still kept.
void OscScanner::append(std::string_view bytes) {
    if (m_overflow)
        return;
    if (m_payload.size() + bytes.size() > m_maxLength) {
        m_overflow = true;
        m_payload.clear();
        m_payload.shrink_to_fit();
        return;
    }
    m_payload.append(bytes);
}

void OscScanner::finish(Terminator terminator, Sink &sink) {
    // The view given to osc points into m_payload, which is cleared next, so it is valid only
    // during the call.
    if (!m_overflow)
        sink.osc(m_payload, terminator);
    m_payload.clear();
    m_overflow = false;
}

void OscScanner::feed(std::string_view bytes, Sink &sink) {
    const size_t n = bytes.size();
    size_t i = 0;
    size_t runStart = 0;
    while (i < n) {
        switch (m_state) {
        case State::Ground: {
            // An OSC opens with ESC ]: look for the rarer ']' (escape
            // sequences are everywhere in coloured output) and check the
            // byte before it.
            const char *data = bytes.data();
            size_t open = n;
            for (size_t from = i; from < n;) {
                const void *hit = std::memchr(data + from, ']', n - from);
                if (!hit)
                    break;
                const size_t k = size_t(static_cast<const char *>(hit) - data);
                // With k == i the byte before was already dealt with. In "ab" ESC ] the bracket is
                // at 3 and open becomes 2, so "ab" is passed on and the body starts at 4.
                if (k > i && data[k - 1] == kEsc) {
                    open = k - 1;
                    break;
                }
                from = k + 1;
            }
            if (open < n) { // ECMA-48 OSC
                if (open > runStart)
                    sink.passThrough(bytes.substr(runStart, open - runStart));
                i = open + 2;
                m_state = State::Body;
                m_payload.clear();
                m_overflow = false;
            } else if (data[n - 1] == kEsc && n - 1 >= i) {
                // Hold a trailing ESC until the next read says what it starts.
                if (n - 1 > runStart)
                    sink.passThrough(bytes.substr(runStart, n - 1 - runStart));
                runStart = n;
                i = n;
                m_state = State::Escape;
            } else {
                i = n;
            }
            break;
        }
        case State::Escape: // an ESC held from the previous read (or ending an OSC)
            if (bytes[i] == ']') {
                ++i;
                m_state = State::Body;
                m_payload.clear();
                m_overflow = false;
            } else {
                sink.passThrough(std::string_view("\x1b", 1));
                m_state = State::Ground;
                // The byte itself is not consumed: Ground sees it again, so a second ESC can still
                // open an OSC.
                runStart = i;
            }
            break;
        case State::Body: {
            size_t j = i;
            while (j < n && bytes[j] != kBel && bytes[j] != kEsc && bytes[j] != kCan && bytes[j] != kSub)
                ++j;
            append(bytes.substr(i, j - i));
            i = j;
            if (j == n)
                break;
            const char c = bytes[j];
            ++i;
            if (c == kBel) {
                finish(Terminator::Bell, sink);
                m_state = State::Ground;
                runStart = i;
            } else if (c == kEsc) {
                m_state = State::BodyEscape;
            } else { // CAN and SUB cancel the string
                m_payload.clear();
                m_overflow = false;
                m_state = State::Ground;
                runStart = i;
            }
            break;
        }
        case State::BodyEscape:
            if (bytes[i] == '\\') { // ST
                ++i;
                finish(Terminator::StringTerminator, sink);
                m_state = State::Ground;
                runStart = i;
            } else {
                // Any other escape aborts the string and starts a sequence of its own.
                m_payload.clear();
                m_overflow = false;
                // The byte at i is left for Escape, which treats the ESC as a held one, so ESC ]
                // inside an unfinished string opens the next.
                m_state = State::Escape;
            }
            break;
        }
    }
    // In the other states the last bytes belong to a body or are a held ESC, and wait for a later
    // read.
    if (m_state == State::Ground && runStart < n)
        sink.passThrough(bytes.substr(runStart));
}

} // namespace qlt
