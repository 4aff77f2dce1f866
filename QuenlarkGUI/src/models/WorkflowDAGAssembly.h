#pragma once

// The steps that turn the pieces of a workflow graph reply into one
// consistent graph: tolerant task lists, endpoint resolution, tasks made up
// from edges, edge filtering and de-duplication, and series composition of
// graph spans. None of them fails.

#include "models/GraphSpan.h"
#include "models/WorkflowDAGEdge.h"
#include "models/WorkflowDAGTask.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Quenlark {

// Tasks from a value that did not decode as a plain task list: a list whose
// readable elements are kept, or a map from node id to settings. Absent when
// nothing can be read (and for a null pointer).
std::optional<std::vector<WorkflowDAGTask>> decodeWorkflowDAGTasks(const nlohmann::json *value);

// Endpoints trimmed; one that is not a node id but a decimal integer names the
// task with that ordinal, else the task at that position of the ordinal
// order. Unchanged when either list is empty.
std::vector<WorkflowDAGEdge> resolveEdgeEndpoints(const std::vector<WorkflowDAGEdge> &edges,
                                                  const std::vector<WorkflowDAGTask> &tasks);

// The tasks unchanged when there are any (or no edges); otherwise one bare task
// per distinct endpoint in order of first appearance, numbered from 0.
std::vector<WorkflowDAGTask> synthesizeTasksFromEdges(const std::vector<WorkflowDAGEdge> &edges,
                                                      const std::vector<WorkflowDAGTask> &tasks);

// Edges whose trimmed endpoints are non-empty and, when `knownIds` is given,
// both known; repeated edges kept once.
std::vector<WorkflowDAGEdge> filterWorkflowDAGEdges(const std::vector<WorkflowDAGEdge> &edges,
                                                    const std::optional<std::set<std::string>> &knownIds);

// Every later repetition of an edge (same from and to) left out.
std::vector<WorkflowDAGEdge> dedupeWorkflowDAGEdges(const std::vector<WorkflowDAGEdge> &edges);

// The spans joined one after the other: every end of the running span links to
// every start of the next.
GraphSpan composeGraphSpansInSeries(const std::vector<GraphSpan> &spans);

} // namespace Quenlark
