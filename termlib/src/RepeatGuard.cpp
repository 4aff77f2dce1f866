#include "RepeatGuard.h"

namespace qlt {

namespace {
constexpr unsigned char kEsc = 0x1b, kCan = 0x18, kSub = 0x1a;
}

void RepeatGuard::reset() {
    m_state = State::Ground;
    m_utf8Left = 0;
}

void RepeatGuard::text(unsigned char b) {
    if (m_utf8Left > 0 && (b & 0xC0) == 0x80) {
        m_utf8 = (m_utf8 << 6) | (b & 0x3F);
        if (--m_utf8Left == 0)
            m_last = m_utf8;
        return;
    }
    m_utf8Left = 0;
    if (b < 0x80)
        m_last = b;
    else if ((b & 0xE0) == 0xC0) {
        m_utf8 = b & 0x1F;
        m_utf8Left = 1;
    } else if ((b & 0xF0) == 0xE0) {
        m_utf8 = b & 0x0F;
        m_utf8Left = 2;
    } else if ((b & 0xF8) == 0xF0) {
        m_utf8 = b & 0x07;
        m_utf8Left = 3;
    } else
        m_last = 0xFFFD; // what libvterm shows for a broken sequence
}

void RepeatGuard::feed(std::string_view bytes, Sink &sink) {
    size_t runStart = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == kCan || b == kSub) { // cancel any sequence
            m_state = State::Ground;
            m_utf8Left = 0;
            continue;
        }
        switch (m_state) {
        case State::Ground:
            if (b == kEsc) {
                m_state = State::Escape;
                m_utf8Left = 0;
            } else if (b >= 0x20 && b != 0x7f) {
                text(b);
            }
            break;
        case State::Escape:
            if (b == '[') {
                m_state = State::Csi;
                m_param = 0;
                m_firstParamDone = false;
                m_plainCsi = true;
            } else if (b == 'P' || b == ']') { // DCS, OSC: the strings libvterm knows
                m_state = State::String;
            } else if (b >= 0x20 && b <= 0x2f) {
                m_state = State::EscapeIntermediate;
            } else if (b != kEsc && b >= 0x30) {
                m_state = State::Ground;
            }
            break;
        case State::EscapeIntermediate:
            if (b == kEsc)
                m_state = State::Escape;
            else if (b >= 0x30 && b <= 0x7e)
                m_state = State::Ground;
            break;
        case State::Csi:
            if (b == kEsc) {
                m_state = State::Escape;
            } else if (b >= '0' && b <= '9') {
                if (!m_firstParamDone && m_param < 0xFFFFFFFFull)
                    m_param = m_param * 10 + (b - '0');
            } else if (b == ';' || b == ':') {
                m_firstParamDone = true;
            } else if (b >= 0x3c && b <= 0x3f) {
                m_plainCsi = false; // private marker
            } else if (b >= 0x20 && b <= 0x2f) {
                m_plainCsi = false; // intermediate
            } else if (b >= 0x40 && b <= 0x7e) {
                m_state = State::Ground;
                if (b == 'b' && m_plainCsi) {
                    // Everything before the REP goes first; the REP itself is the owner's.
                    const size_t csiStart = bytes.rfind('\x1b', i);
                    if (csiStart != std::string_view::npos && csiStart >= runStart) {
                        if (csiStart > runStart)
                            sink.pass(bytes.substr(runStart, csiStart - runStart));
                    } else if (i > runStart) {
                        // The sequence began in an earlier write; nothing of it reached libvterm yet
                        // except what was already passed, so cancel that part first.
                        sink.pass(bytes.substr(runStart, i - runStart));
                        sink.pass("\x18");
                    }
                    sink.repeat(uint32_t(m_param == 0 ? 1 : std::min<uint64_t>(m_param, 0xFFFFFFFFull)), m_last);
                    runStart = i + 1;
                }
            }
            break; // C0 controls inside a CSI are executed and do not end it
        case State::String:
            if (b == kEsc)
                m_state = State::StringEscape;
            else if (b == 0x07)
                m_state = State::Ground;
            break;
        case State::StringEscape:
            // As in libvterm, an escape other than ST ends the string and begins
            // a sequence of its own.
            if (b == '\\')
                m_state = State::Ground;
            else if (b == '[') {
                m_state = State::Csi;
                m_param = 0;
                m_firstParamDone = false;
                m_plainCsi = true;
            } else
                m_state = b == kEsc ? State::StringEscape : State::Ground;
            break;
        }
    }
    if (runStart < bytes.size())
        sink.pass(bytes.substr(runStart));
}

} // namespace qlt
