#include "shell/NavigationHistory.h"

namespace Quenlark {

void NavigationHistory::recordNavigation(const NavDestination &destination) {
    if (m_navigatingThroughHistory) {
        m_navigatingThroughHistory = false;
        return;
    }
    const int count = int(m_entries.size());
    if (m_index >= 0 && m_index < count && m_entries[std::size_t(m_index)] == destination)
        return;
    if (m_index < count - 1)
        m_entries.erase(m_entries.begin() + m_index + 1, m_entries.end());
    m_entries.push_back(destination);
    m_index = int(m_entries.size()) - 1;
    trim();
}

void NavigationHistory::trim() {
    const int count = int(m_entries.size());
    if (count <= cap)
        return;
    const int k = count - cap;
    m_entries.erase(m_entries.begin(), m_entries.begin() + k);
    m_index -= k;
}

std::optional<NavDestination> NavigationHistory::goBack() {
    if (m_index <= 0)
        return std::nullopt;
    --m_index;
    m_navigatingThroughHistory = true;
    return m_entries[std::size_t(m_index)];
}

std::optional<NavDestination> NavigationHistory::goForward() {
    if (!canGoForward())
        return std::nullopt;
    ++m_index;
    m_navigatingThroughHistory = true;
    return m_entries[std::size_t(m_index)];
}

} // namespace Quenlark
