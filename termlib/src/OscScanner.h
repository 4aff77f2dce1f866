// OscScanner: takes Operating System Command strings (ESC ] ... BEL or ST)
// out of the child's byte stream before the screen's parser sees it, whole
// (a 300-character OSC 7 path, an OSC 52 clipboard payload), so the parser
// itself never buffers strings. Everything else passes through unchanged and
// in order.
// Sequences split across reads are handled; strings above the cap are dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qlt {

class OscScanner {
public:
    enum class Terminator { Bell, StringTerminator };

    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void passThrough(std::string_view bytes) = 0;
        virtual void osc(std::string_view payload, Terminator terminator) = 0;
    };

    explicit OscScanner(size_t maxLength = 8u << 20) : m_maxLength(maxLength) {}
    void feed(std::string_view bytes, Sink &sink);

private:
    enum class State { Ground, Escape, Body, BodyEscape };
    void append(std::string_view bytes);
    void finish(Terminator terminator, Sink &sink);

    size_t m_maxLength;
    State m_state = State::Ground;
    std::string m_payload;
    bool m_overflow = false;
};

} // namespace qlt
