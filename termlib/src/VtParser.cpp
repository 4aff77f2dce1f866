#include "VtParser.h"

#include "ControlBytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qlt {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
constexpr int32_t kParamCap = 100000000;
} // namespace

void VtParser::reset() {
    m_state = State::Ground;
    m_stringEscape = false;
    m_utf8Left = 0;
    clearSequence();
}

void VtParser::clearSequence() {
    m_prefix = 0;
    m_overflow = false;
    m_params.count = 0;
    m_params.subMask = 0;
    m_paramStarted = false;
    m_intermediateCount = 0;
}

void VtParser::enterString(State state) {
    m_state = state;
    m_stringEscape = false;
    m_dcsLength = 0;
}

void VtParser::appendDcs(const unsigned char *p, size_t n) {
    if (m_dcsLength + n <= kMaxDcs)
        std::memcpy(m_dcs + m_dcsLength, p, n);
    m_dcsLength = std::min(m_dcsLength + n, kMaxDcs + 1);
}

// Coloured output: one character right after a sequence's end (at p[i]), then
// the next CSI. Hands the character over and enters that CSI; false, with
// nothing consumed, when the bytes are anything else.
inline bool VtParser::loneCharThenCsi(const unsigned char *p, size_t &i, size_t n, Handler &handler) {
    if (i + 2 >= n || p[i] - 0x20u >= 0x5Fu || p[i + 1] != kEsc || p[i + 2] != '[' || m_utf8Left != 0)
        return false;
    handler.printLoneAscii(char(p[i]));
    clearSequence();
    m_state = State::CsiEntry;
    i += 3;
    return true;
}

void VtParser::feed(std::string_view bytes, Handler &handler) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (m_state == State::Ground) {
            i += ground(p + i, n - i, handler);
            continue;
        }
        if (m_state == State::CsiEntry && m_utf8Left == 0) {
            // Whole sequences of short parameters, as coloured output sends
            // them, each maybe followed by one character and the next CSI.
            size_t end;
            while ((end = sgrColours(p, i, n, handler)) != i || (end = csiWhole(p, i, n, handler)) != i) {
                i = end;
                if (!loneCharThenCsi(p, i, n, handler))
                    break;
            }
            if (m_state != State::CsiEntry)
                continue;
        }
        if (m_state == State::CsiParam || m_state == State::CsiEntry) {
            // Parameters in a tight loop: dense colour output is mostly SGR digits.
            if (m_state == State::CsiEntry && p[i] >= 0x3C && p[i] <= 0x3F) {
                m_prefix = char(p[i++]);
                m_state = State::CsiParam;
            }
            i = csiParams(p, i, n);
            if (i == n)
                break;
            if (p[i] >= 0x40 && p[i] <= 0x7E) { // the final byte right after them
                dispatchCsi(char(p[i++]), handler);
                loneCharThenCsi(p, i, n, handler);
                continue;
            }
        }
        if ((m_state == State::OscString || m_state == State::IgnoredString || m_state == State::DcsString) &&
            !m_stringEscape) {
            // Skip the string's body up to whatever can end it (a DCS string's is kept).
            const size_t from = i;
            while (i < n && p[i] != kEsc && p[i] != kBel && p[i] != kCan && p[i] != kSub)
                ++i;
            if (m_state == State::DcsString)
                appendDcs(p + from, i - from);
            if (i == n)
                break;
        }
        byte(p[i++], handler);
    }
}

// Ground state: text and controls until a byte starts a sequence. Returns how
// many bytes were consumed.
size_t VtParser::ground(const unsigned char *p, size_t n, Handler &handler) {
    char32_t buf[128];
    size_t held = 0;
    auto flush = [&] {
        if (held) {
            handler.printCodepoints(buf, held);
            held = 0;
        }
    };
    auto emit = [&](char32_t c) {
        if (held == std::size(buf))
            flush();
        buf[held++] = c;
    };
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (m_utf8Left > 0) {
            if ((c & 0xC0) != 0x80) {
                // Truncated sequence: a replacement, then the byte as itself.
                m_utf8Left = 0;
                emit(kReplacement);
                continue;
            }
            m_utf8 = (m_utf8 << 6) | (c & 0x3F);
            ++i;
            if (--m_utf8Left == 0) {
                const char32_t cp = m_utf8;
                if (cp < m_utf8Min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    emit(kReplacement);
                } else if (cp < 0xA0) { // C1 control, in its UTF-8 form
                    flush();
                    control(cp, handler);
                    if (m_state != State::Ground)
                        return i;
                } else {
                    emit(cp);
                }
            }
            continue;
        }
        if (c >= 0x20 && c < 0x7F) {
            flush();
            size_t e = i + 1;
            while (e < n && p[e] >= 0x20 && p[e] < 0x7F)
                ++e;
            handler.printAscii(reinterpret_cast<const char *>(p + i), e - i);
            i = e;
            continue;
        }
        if (c < 0x20) {
            flush();
            ++i;
            if (c == kEsc) {
                clearSequence();
                if (i < n && p[i] == '[') { // CSI, by far the most common sequence
                    m_state = State::CsiEntry;
                    return i + 1;
                }
                m_state = State::Escape;
                return i;
            }
            handler.execute(c);
            continue;
        }
        if (c >= 0xC2 && c <= 0xF4) {
            // A whole sequence of a character that is neither a C1 control nor
            // a surrogate, decoded at once; anything else byte by byte below.
            auto follows = [&](size_t k) { return (p[i + k] & 0xC0) == 0x80; };
            char32_t cp = 0;
            size_t length = 0;
            if (c < 0xE0) {
                if (i + 1 < n && follows(1)) {
                    cp = char32_t(c & 0x1F) << 6 | (p[i + 1] & 0x3F);
                    length = cp >= 0xA0 ? 2 : 0;
                }
            } else if (c < 0xF0) {
                if (i + 2 < n && follows(1) && follows(2)) {
                    cp = char32_t(c & 0x0F) << 12 | char32_t(p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
                    length = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? 3 : 0;
                }
            } else if (i + 3 < n && follows(1) && follows(2) && follows(3)) {
                cp = char32_t(c & 0x07) << 18 | char32_t(p[i + 1] & 0x3F) << 12 | char32_t(p[i + 2] & 0x3F) << 6 |
                     (p[i + 3] & 0x3F);
                length = cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
            }
            if (length) {
                emit(cp);
                i += length;
                continue;
            }
        }
        ++i;
        if (c == 0x7F)
            continue; // DEL is ignored
        if (c >= 0xC2 && c <= 0xDF) {
            m_utf8 = c & 0x1F;
            m_utf8Left = 1;
            m_utf8Min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            m_utf8 = c & 0x0F;
            m_utf8Left = 2;
            m_utf8Min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            m_utf8 = c & 0x07;
            m_utf8Left = 3;
            m_utf8Min = 0x10000;
        } else {
            emit(kReplacement); // a stray continuation byte or an invalid lead
        }
    }
    flush();
    return i;
}

void VtParser::control(uint32_t c, Handler &handler) {
    switch (c) {
    case 0x90: enterString(State::DcsString); break; // DCS
    case 0x98:                                       // SOS
    case 0x9E:                                       // PM
    case 0x9F:                                       // APC
        enterString(State::IgnoredString);
        break;
    case 0x9B: // CSI
        clearSequence();
        m_state = State::CsiEntry;
        break;
    case 0x9D: enterString(State::OscString); break; // OSC
    case 0x9C: break;                                // ST outside a string
    default: handler.execute(c); break;
    }
}

void VtParser::param(unsigned char c) {
    if (c >= '0' && c <= '9') {
        if (m_params.count >= CsiParams::kMax)
            return;
        int32_t &v = m_params.value[m_params.count];
        if (!m_paramStarted) {
            v = 0;
            m_paramStarted = true;
        }
        if (v < kParamCap)
            v = v * 10 + (c - '0');
        return;
    }
    // ';' or ':' ends a parameter.
    if (m_params.count < CsiParams::kMax) {
        if (!m_paramStarted)
            m_params.value[m_params.count] = CsiParams::kDefault;
        ++m_params.count;
        if (c == ':' && m_params.count < CsiParams::kMax)
            m_params.subMask |= 1u << m_params.count;
    }
    m_paramStarted = false;
}

void VtParser::intermediate(unsigned char c) {
    if (m_intermediateCount < sizeof m_intermediates)
        m_intermediates[m_intermediateCount++] = char(c);
    else
        m_overflow = true;
}

// Every state but ground, one byte at a time.
void VtParser::byte(unsigned char c, Handler &handler) {
    if (m_state == State::OscString || m_state == State::IgnoredString || m_state == State::DcsString) {
        if (m_stringEscape) {
            m_stringEscape = false;
            if (c == '\\') { // ST
                if (m_state == State::DcsString && m_dcsLength <= kMaxDcs) {
                    m_state = State::Ground;
                    handler.dcsDispatch(std::string_view(m_dcs, m_dcsLength));
                    return;
                }
                m_state = State::Ground;
                return;
            }
            // Any other escape ends the string and starts a sequence of its own.
            clearSequence();
            m_state = State::Escape;
        } else {
            if (c == kEsc)
                m_stringEscape = true;
            else if (c == kBel && m_state == State::OscString)
                m_state = State::Ground;
            else if (c == kCan || c == kSub)
                m_state = State::Ground;
            else if (m_state == State::DcsString && c != kBel)
                appendDcs(&c, 1);
            return;
        }
    }

    if (c == kCan || c == kSub) {
        m_state = State::Ground;
        return;
    }
    if (c == kEsc) {
        clearSequence();
        m_state = State::Escape;
        return;
    }
    if (c < 0x20) {
        handler.execute(c); // C0 controls act inside sequences
        return;
    }
    if (c == 0x7F)
        return;
    if (c >= 0x80) {
        // Not part of any sequence: the sequence is dropped and the byte read as text.
        m_state = State::Ground;
        ground(&c, 1, handler);
        return;
    }

    switch (m_state) {
    case State::Escape:
        if (c < 0x30) {
            intermediate(c);
            m_state = State::EscapeIntermediate;
        } else if (c == '[') {
            m_state = State::CsiEntry;
        } else if (c == ']') {
            enterString(State::OscString);
        } else if (c == 'P') {
            enterString(State::DcsString);
        } else if (c == 'X' || c == '^' || c == '_') {
            enterString(State::IgnoredString);
        } else {
            m_state = State::Ground;
            handler.escDispatch({}, char(c));
        }
        break;
    case State::EscapeIntermediate:
        if (c < 0x30) {
            intermediate(c);
        } else {
            m_state = State::Ground;
            if (!m_overflow)
                handler.escDispatch(std::string_view(m_intermediates, m_intermediateCount), char(c));
        }
        break;
    case State::CsiEntry:
        if (c >= 0x3C && c <= 0x3F) {
            m_prefix = char(c);
            m_state = State::CsiParam;
            break;
        }
        [[fallthrough]];
    case State::CsiParam:
        if ((c >= '0' && c <= '9') || c == ';' || c == ':') {
            param(c);
            m_state = State::CsiParam;
        } else if (c >= 0x3C && c <= 0x3F) {
            m_state = State::CsiIgnore;
        } else if (c < 0x30) {
            intermediate(c);
            m_state = State::CsiIntermediate;
        } else {
            goto dispatch;
        }
        break;
    case State::CsiIntermediate:
        if (c < 0x30)
            intermediate(c);
        else if (c < 0x40)
            m_state = State::CsiIgnore;
        else
            goto dispatch;
        break;
    case State::CsiIgnore:
        if (c >= 0x40)
            m_state = State::Ground;
        break;
    default: break;
    }
    return;

dispatch:
    dispatchCsi(char(c), handler);
}

// Reads parameter bytes from p[i] on; returns where they end. The values live
// in locals in the loop: stores into m_params would otherwise be reloaded
// after every byte read.
size_t VtParser::csiParams(const unsigned char *p, size_t i, size_t n) {
    int count = m_params.count;
    bool started = m_paramStarted;
    uint32_t subMask = m_params.subMask;
    int32_t v = started && count < CsiParams::kMax ? m_params.value[count] : 0;
    const size_t begin = i;
    for (; i < n; ++i) {
        const unsigned c = p[i];
        if (c - '0' < 10u) {
            if (v < kParamCap)
                v = v * 10 + int32_t(c - '0');
            started = true;
        } else if (c == ';' || c == ':') {
            if (count < CsiParams::kMax) {
                m_params.value[count] = started ? v : CsiParams::kDefault;
                ++count;
                if (c == ':' && count < CsiParams::kMax)
                    subMask |= 1u << count;
            }
            started = false;
            v = 0;
        } else {
            break;
        }
    }
    if (i > begin)
        m_state = State::CsiParam;
    if (started && count < CsiParams::kMax)
        m_params.value[count] = v;
    m_params.count = count;
    m_params.subMask = subMask;
    m_paramStarted = started;
    return i;
}

namespace {

// Bit k set: p[k] is not a digit, for 32 bytes, eight at a time. A byte's
// top bit after the sum: its value minus '0' is above 9. A carry out of a
// byte can mark the byte after it too, but only out of a byte of 0x80 or
// more, which ends the fast path anyway.
uint32_t nonDigits32(const unsigned char *p) {
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        uint64_t word;
        std::memcpy(&word, p + 8 * k, sizeof word);
        const uint64_t x = word ^ 0x3030303030303030u;
        const uint64_t top = ((x + 0x7676767676767676u) | x) & 0x8080808080808080u;
        mask |= uint32_t((top * 0x0002040810204081u) >> 56) << (8 * k); // gathers the top bits
    }
    return mask;
}

// The value of the first `len` (at most three) digits at p, four bytes
// readable: the digits shifted to the top of a word, the last in the top byte.
inline uint32_t digitsValue(const unsigned char *p, unsigned len) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    const uint32_t top = uint32_t(uint64_t(word ^ 0x30303030u) << (32 - 8 * len));
    return ((top >> 8) & 0xFF) * 100 + ((top >> 16) & 0xFF) * 10 + (top >> 24);
}

// A parameter of one to three digits at p (four bytes readable): its value,
// and its length in `len` (0 when it is empty or longer).
inline uint32_t shortParam(const unsigned char *p, unsigned &len) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    const uint32_t x = word ^ 0x30303030u;
    const uint32_t nonDigit = ((x + 0x76767676u) | x) & 0x80808080u;
    len = nonDigit ? unsigned(std::countr_zero(nonDigit)) >> 3 : 0;
    return digitsValue(p, len);
}

} // namespace

void VtParser::Handler::selectColours(const SgrColour *colours, int n) {
    CsiParams params;
    params.count = 0;
    for (int c = 0; c < n; ++c) {
        params.value[params.count++] = colours[c].selector;
        params.value[params.count++] = colours[c].kind;
        for (int k = 0; k < (colours[c].kind == 2 ? 3 : 1); ++k)
            params.value[params.count++] = colours[c].value[k];
    }
    csiDispatch(0, params, {}, 'm');
}

// An SGR of one or two extended colours read whole from p[i] on (just after
// the CSI), each `38;5;`, `48;5;`, `38;2;` or `48;2;` matched as one word and
// its values of up to three digits read as in csiWhole. Returns where it
// ends, or `i` when the sequence is anything else (csiWhole and the
// byte-wise states read it then).
size_t VtParser::sgrColours(const unsigned char *p, size_t i, size_t n, Handler &handler) {
    if (n - i < 36)
        return i;
    SgrColour colours[2];
    size_t j = i;
    for (int c = 0; c < 2; ++c) {
        uint64_t word;
        std::memcpy(&word, p + j, sizeof word);
        // "38;5;": '3' or '4', '8', ';', '5' or '2', ';'
        constexpr uint64_t kFixedMask = 0xFF00FFFF00u, kFixed = 0x3B003B3800u;
        const unsigned sel = unsigned(word & 0xFF), kind = unsigned(word >> 24) & 0xFF;
        if ((word & kFixedMask) != kFixed || (sel != '3' && sel != '4') || (kind != '5' && kind != '2'))
            return i;
        colours[c].selector = sel == '3' ? 38 : 48;
        colours[c].kind = uint8_t(kind - '0');
        j += 5;
        const int values = kind == '2' ? 3 : 1;
        for (int k = 0; k < values; ++k) {
            unsigned len;
            const uint32_t v = shortParam(p + j, len);
            if (len == 0 || v > 255)
                return i;
            colours[c].value[k] = uint8_t(v);
            j += len;
            if (k + 1 < values && p[j++] != ';')
                return i;
        }
        const unsigned t = p[j++];
        if (t == 'm') {
            m_state = State::Ground;
            handler.selectColours(colours, c + 1);
            return j;
        }
        if (t != ';')
            return i;
    }
    return i;
}

// A CSI read whole from p[i] on (just after its introducer), when it holds
// nothing but parameters of up to three digits and ends within the next 32
// bytes: dispatches it and returns where it ends. Anything else (longer
// numbers, sub-parameters, a prefix, intermediates, controls, the end of the
// buffer) returns `i` and is left to the byte-wise states. Where each
// parameter ends comes from one mask of the non-digits, its value from its
// digits shifted to the top of a word: no branch on digit counts, and no
// chain of dependent loads from one parameter to the next.
size_t VtParser::csiWhole(const unsigned char *p, size_t i, size_t n, Handler &handler) {
    if (n - i < 36) // the mask's 32 bytes and a parameter's 4 past its start
        return i;
    uint32_t ends = nonDigits32(p + i);
    unsigned start = 0;
    for (int count = 0; ends && count < CsiParams::kMax; ++count) {
        const unsigned end = unsigned(std::countr_zero(ends));
        ends &= ends - 1;
        const unsigned len = end - start;
        if (len > 3)
            break;
        m_params.value[count] = len ? int32_t(digitsValue(p + i + start, len)) : CsiParams::kDefault;
        start = end + 1;
        const unsigned t = p[i + end];
        if (t == ';')
            continue;
        if (t - 0x40u >= 0x3Fu)
            break;
        m_params.count = len || count ? count + 1 : 0;
        m_params.subMask = 0;
        m_state = State::Ground;
        handler.csiDispatch(0, m_params, {}, char(t));
        return i + start;
    }
    return i;
}

void VtParser::dispatchCsi(char final, Handler &handler) {
    m_state = State::Ground;
    if (m_overflow)
        return;
    if ((m_paramStarted || m_params.count > 0) && m_params.count < CsiParams::kMax) {
        if (!m_paramStarted)
            m_params.value[m_params.count] = CsiParams::kDefault;
        ++m_params.count;
    }
    handler.csiDispatch(m_prefix, m_params, std::string_view(m_intermediates, m_intermediateCount), final);
}

} // namespace qlt
