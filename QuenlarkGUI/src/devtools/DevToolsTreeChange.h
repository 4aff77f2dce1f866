#pragma once
// DevToolsTreeChange: what one store event did to the shown tree, so a view
// can update its rows by node id instead of rebuilding them. Either the tree
// was replaced (a snapshot, a historical frame, a resync, a new root) or it
// was edited in place: subtrees inserted and removed, nodes whose props or
// task changed, and parents whose children changed. Records merge, so a
// reader may take several events at once.

#include <cstdint>
#include <vector>

namespace Quenlark {

struct DevToolsTreeChange {
    bool replaced = false;
    std::vector<std::int64_t> inserted;        // roots of added subtrees
    std::vector<std::int64_t> removed;         // roots of removed subtrees
    std::vector<std::int64_t> changed;         // props or task changed
    std::vector<std::int64_t> childrenChanged; // a child was added or removed

    bool empty() const {
        return !replaced && inserted.empty() && removed.empty() && changed.empty() && childrenChanged.empty();
    }
    // A replacement makes the edits before it moot.
    void markReplaced() { *this = DevToolsTreeChange{true, {}, {}, {}, {}}; }
    void merge(const DevToolsTreeChange &other) {
        if (replaced)
            return;
        if (other.replaced) {
            markReplaced();
            return;
        }
        inserted.insert(inserted.end(), other.inserted.begin(), other.inserted.end());
        removed.insert(removed.end(), other.removed.begin(), other.removed.end());
        changed.insert(changed.end(), other.changed.begin(), other.changed.end());
        childrenChanged.insert(childrenChanged.end(), other.childrenChanged.begin(), other.childrenChanged.end());
    }
};

} // namespace Quenlark
