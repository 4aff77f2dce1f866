/*
 * Chooses the text for a failed tmux operation, testing the kind first; it is never empty.
 */
#include "terminal/TmuxControllerError.h"

namespace Quenlark {

std::string TmuxControllerError::errorDescription() const {
    if (m_kind == Kind::tmuxUnavailable)
        return "tmux is not available.";
    return m_message.empty() ? std::string("tmux command failed.") : m_message;
}

} // namespace Quenlark
