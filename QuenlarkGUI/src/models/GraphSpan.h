#pragma once

// The summary of one piece of a workflow graph while it is composed: the node
// ids where it is entered and left, and the edges inside it.

#include "models/WorkflowDAGEdge.h"

#include <string>
#include <vector>

namespace Quenlark {

struct GraphSpan {
    std::vector<std::string> starts;
    std::vector<std::string> ends;
    std::vector<WorkflowDAGEdge> edges;

    bool empty() const { return starts.empty() && ends.empty() && edges.empty(); }
    friend bool operator==(const GraphSpan &, const GraphSpan &) = default;
};

} // namespace Quenlark
