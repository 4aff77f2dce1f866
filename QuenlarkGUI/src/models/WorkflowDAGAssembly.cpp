/*
 * Repairs and joins the parts of a graph reply. Tasks are read tolerantly, edge endpoints are
 * mapped onto their node ids, and tasks are made up from the edges if there were none. The edge
 * filter and the series composition serve the later step of working out which edges to draw. The
 * functions share no state and return new values, leaving their inputs untouched.
 */
#include "models/WorkflowDAGAssembly.h"

#include "foundation/NumberText.h"
#include "foundation/UnicodeText.h"
#include "models/DAGScalarText.h"

#include <nlohmann/json.hpp>

#include <map>
#include <unordered_set>

namespace Quenlark {

namespace {

// Any of these members, whatever its value, marks task settings as carrying their own identifier,
// so the map key is not added to them.
constexpr std::string_view kIdentifierKeys[] = {"nodeId",  "node_id", "nodeID", "id",  "taskId",
                                                "task_id", "taskID",  "node",   "name"};

bool hasIdentifierKey(const nlohmann::json &object) {
    for (std::string_view key : kIdentifierKeys) {
        if (object.contains(key))
            return true;
    }
    return false;
}

WorkflowDAGTask bareTask(std::string nodeId) {
    WorkflowDAGTask task;
    task.nodeId = std::move(nodeId);
    return task;
}

} // namespace

std::optional<std::vector<WorkflowDAGTask>> decodeWorkflowDAGTasks(const nlohmann::json *value) {
    if (!value)
        return std::nullopt;
    std::vector<WorkflowDAGTask> tasks;
    if (value->is_array()) {
        // Readable elements are kept, failing ones skipped (which also covers
        // the case of a list where every element reads).
        for (const nlohmann::json &element : *value) {
            if (auto task = WorkflowDAGTask::decode(element))
                tasks.push_back(std::move(*task));
        }
    } else if (value->is_object()) {
        for (auto entry = value->begin(); entry != value->end(); ++entry) {
            const nlohmann::json *settings = &entry.value();
            // Declared outside the branch because `settings` may point to it until the decode
            // below. The entry is copied since the reply is const.
            nlohmann::json withId;
            // {"build": {...}} without an identifier inside is decoded as if "nodeId" were
            // "build".
            if (settings->is_object() && !hasIdentifierKey(*settings)) {
                withId = *settings;
                withId["nodeId"] = entry.key();
                settings = &withId;
            }
            if (auto task = WorkflowDAGTask::decode(*settings)) {
                tasks.push_back(std::move(*task));
                continue;
            }
            // When the settings do not decode, a scalar value names the task itself; the map key
            // is used only if there is no such text.
            if (auto text = scalarTextOf(entry.value()); text && !text->empty()) {
                tasks.push_back(bareTask(std::move(*text)));
                continue;
            }
            if (!trimmedWhitespaceAndNewlines(entry.key()).empty())
                tasks.push_back(bareTask(entry.key()));
        }
    }
    if (tasks.empty())
        return std::nullopt;
    return tasks;
}

std::vector<WorkflowDAGEdge> resolveEdgeEndpoints(const std::vector<WorkflowDAGEdge> &edges,
                                                  const std::vector<WorkflowDAGTask> &tasks) {
    // Endpoints are not trimmed on this path; synthesizeTasksFromEdges and filterWorkflowDAGEdges
    // trim for themselves.
    if (edges.empty() || tasks.empty())
        return edges;
    std::unordered_set<std::string> known;
    std::map<std::int64_t, std::string> byOrdinal;
    for (const WorkflowDAGTask &task : tasks) {
        known.insert(task.nodeId);
        if (task.ordinal)
            byOrdinal.try_emplace(*task.ordinal, task.nodeId); // the first task of a repeated ordinal
    }
    std::vector<WorkflowDAGTask> ordered = tasks;
    sortWorkflowDAGTasks(ordered);

    // A node id wins over a number, so a task called "2" is found before ordinal 2. Then the
    // ordinal wins over the position: with a at ordinal 10 and b at 20, "10" gives a, and "1"
    // matches no ordinal but gives b, at position 1.
    auto resolve = [&](const std::string &endpoint) -> std::string {
        std::string trimmed(trimmedWhitespaceAndNewlines(endpoint));
        if (trimmed.empty() || known.contains(trimmed))
            return trimmed;
        if (auto number = decimalIntegerText(trimmed)) {
            if (auto it = byOrdinal.find(*number); it != byOrdinal.end())
                return it->second;
            // The sign is tested first because a negative number would turn into a huge one in the
            // unsigned cast. A number out of range stays as text.
            if (*number >= 0 && static_cast<std::uint64_t>(*number) < ordered.size())
                return ordered[static_cast<size_t>(*number)].nodeId;
        }
        return trimmed;
    };
    std::vector<WorkflowDAGEdge> resolved;
    resolved.reserve(edges.size());
    // Every edge yields one edge, even with a blank or unknown endpoint; dropping those is left to
    // filterWorkflowDAGEdges.
    for (const WorkflowDAGEdge &edge : edges)
        resolved.push_back({resolve(edge.from), resolve(edge.to)});
    return resolved;
}

std::vector<WorkflowDAGTask> synthesizeTasksFromEdges(const std::vector<WorkflowDAGEdge> &edges,
                                                      const std::vector<WorkflowDAGTask> &tasks) {
    if (!tasks.empty() || edges.empty())
        return tasks;
    std::vector<WorkflowDAGTask> made;
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string &endpoint) {
        std::string trimmed(trimmedWhitespaceAndNewlines(endpoint));
        // The set keeps its own copy, so `trimmed` can still be moved into the task afterwards.
        if (trimmed.empty() || !seen.insert(trimmed).second)
            return;
        WorkflowDAGTask task = bareTask(std::move(trimmed));
        // The size before the push is the next number: edges a to b and b to c make a, b and c
        // with ordinals 0, 1 and 2.
        task.ordinal = static_cast<std::int64_t>(made.size());
        made.push_back(std::move(task));
    };
    for (const WorkflowDAGEdge &edge : edges) {
        add(edge.from);
        add(edge.to);
    }
    return made;
}

std::vector<WorkflowDAGEdge> dedupeWorkflowDAGEdges(const std::vector<WorkflowDAGEdge> &edges) {
    std::vector<WorkflowDAGEdge> unique;
    std::unordered_set<std::string> seen;
    for (const WorkflowDAGEdge &edge : edges) {
        // insert reports whether the id was new, so the first occurrence stays and the order is
        // preserved.
        if (seen.insert(edge.id()).second)
            unique.push_back(edge);
    }
    return unique;
}

std::vector<WorkflowDAGEdge> filterWorkflowDAGEdges(const std::vector<WorkflowDAGEdge> &edges,
                                                    const std::optional<std::set<std::string>> &knownIds) {
    std::vector<WorkflowDAGEdge> kept;
    for (const WorkflowDAGEdge &edge : edges) {
        // The trimmed copies serve the tests only; a kept edge retains its endpoints as they were.
        const std::string from(trimmedWhitespaceAndNewlines(edge.from));
        const std::string to(trimmedWhitespaceAndNewlines(edge.to));
        if (from.empty() || to.empty())
            continue;
        if (knownIds && (!knownIds->contains(from) || !knownIds->contains(to)))
            continue;
        kept.push_back(edge);
    }
    return dedupeWorkflowDAGEdges(kept);
}

GraphSpan composeGraphSpansInSeries(const std::vector<GraphSpan> &spans) {
    if (spans.empty())
        return {};
    GraphSpan running = spans.front();
    for (size_t i = 1; i < spans.size(); ++i) {
        const GraphSpan &next = spans[i];
        // The links must be gathered before running.ends is replaced below, or they would leave
        // from the wrong tasks. Two ends and two starts give four links.
        std::vector<WorkflowDAGEdge> links;
        for (const std::string &end : running.ends) {
            for (const std::string &start : next.starts)
                links.push_back({end, start});
        }
        // A leading span without starts takes those of the next, so the whole series still has an
        // entry.
        if (running.starts.empty())
            running.starts = next.starts;
        // A span without ends leaves the earlier ones in place, so the following span links to the
        // last tasks that had any.
        if (!next.ends.empty())
            running.ends = next.ends;
        running.edges.insert(running.edges.end(), next.edges.begin(), next.edges.end());
        running.edges.insert(running.edges.end(), links.begin(), links.end());
    }
    return running;
}

} // namespace Quenlark
