#pragma once
// The main window's linear back-and-forward record of visited destinations,
// as a browser keeps it: a change is recorded unless a history step caused
// it; recording while not at the end discards the forward part; at most 50
// entries, the oldest dropped first. Starts as [home] at index 0 whatever
// the window's first destination is. Main thread only.

#include "commands/NavDestination.h"

#include <vector>

namespace Quenlark {

class NavigationHistory {
public:
    static constexpr int cap = 50;

    // Call on every change of the window's destination.
    void recordNavigation(const NavDestination &destination);
    // One step; the destination to show, or none when the step is not
    // possible. The next recordNavigation (the change the step causes) is
    // not recorded.
    std::optional<NavDestination> goBack();
    std::optional<NavDestination> goForward();

    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index < int(m_entries.size()) - 1; }

    const std::vector<NavDestination> &entries() const { return m_entries; }
    int index() const { return m_index; }

private:
    void trim();

    std::vector<NavDestination> m_entries{NavDestination(NavDestination::Kind::home)};
    int m_index = 0;
    bool m_navigatingThroughHistory = false;
};

} // namespace Quenlark
