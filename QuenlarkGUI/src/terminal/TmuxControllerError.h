#pragma once
// The error of the tmux operations: tmux is missing, or a tmux command failed
// with its standard-error text.

#include <string>

namespace Quenlark {

class TmuxControllerError {
public:
    enum class Kind { tmuxUnavailable, commandFailed };

    static TmuxControllerError tmuxUnavailable() { return TmuxControllerError(Kind::tmuxUnavailable, {}); }
    static TmuxControllerError commandFailed(std::string message) {
        return TmuxControllerError(Kind::commandFailed, std::move(message));
    }

    Kind kind() const { return m_kind; }
    const std::string &message() const { return m_message; }
    // "tmux is not available.", the message, or "tmux command failed." for an empty one.
    std::string errorDescription() const;

private:
    TmuxControllerError(Kind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind;
    std::string m_message;
};

} // namespace Quenlark
