#include "workflows/WorkflowsPresentation.h"

#include "foundation/GatewayJson.h"
#include "foundation/UnicodeText.h"

#include <algorithm>
#include <functional>

namespace Quenlark {

namespace {

std::string withoutDotSlash(std::string path) { return path.starts_with("./") ? path.substr(2) : path; }

// The part after the last "/", a trailing "/" not counting.
std::string lastComponent(std::string path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::int64_t runTime(const RunSummary &run) { return run.startedAtMs.value_or(run.finishedAtMs.value_or(0)); }

} // namespace

std::string workflowStatusBadgeColorName(WorkflowStatus status) {
    switch (status) {
    case WorkflowStatus::draft: return "info";
    case WorkflowStatus::active: return "success";
    case WorkflowStatus::hot: return "warning";
    default: return "textTertiary";
    }
}

std::string workflowRunStatusColorName(RunStatus status) {
    switch (status) {
    case RunStatus::running: return "accent";
    case RunStatus::finished: return "success";
    case RunStatus::failed: return "danger";
    case RunStatus::cancelled:
    case RunStatus::unknown: return "textTertiary";
    default: return "warning";
    }
}

std::string runStatusSymbol(RunStatus status) {
    switch (status) {
    case RunStatus::running: return "play.circle.fill";
    case RunStatus::waitingApproval: return "checkmark.shield.fill";
    case RunStatus::waitingEvent:
    case RunStatus::waitingTimer: return "clock.fill";
    case RunStatus::finished: return "checkmark.circle.fill";
    case RunStatus::failed: return "xmark.circle.fill";
    case RunStatus::cancelled: return "slash.circle.fill";
    case RunStatus::stale:
    case RunStatus::orphaned: return "exclamationmark.triangle.fill";
    case RunStatus::unknown: return "questionmark.circle.fill";
    }
    return "questionmark.circle.fill";
}

WorkflowPathIndex workflowPathIndex(const std::vector<Workflow> &workflows) {
    WorkflowPathIndex index;
    for (const auto &workflow : workflows) {
        if (!workflow.relativePath)
            continue;
        const std::string path = withoutDotSlash(trimmed(*workflow.relativePath));
        if (path.empty())
            continue;
        index[path] = workflow.id;
        index[lastComponent(path)] = workflow.id;
    }
    return index;
}

std::optional<std::string> resolveRunWorkflowID(const RunSummary &run, const std::vector<Workflow> &workflows,
                                                const WorkflowPathIndex &index) {
    if (run.workflowPath) {
        const std::string path = withoutDotSlash(trimmed(*run.workflowPath));
        if (!path.empty()) {
            if (const auto hit = index.find(path); hit != index.end())
                return hit->second;
            if (const auto hit = index.find(lastComponent(path)); hit != index.end())
                return hit->second;
        }
    }
    if (run.workflowName) {
        const std::string name = lowercased(trimmed(*run.workflowName));
        if (!name.empty())
            for (const auto &workflow : workflows)
                if (lowercased(workflow.name) == name)
                    return workflow.id;
    }
    return std::nullopt;
}

std::map<std::string, RunStatus> lastRunStatuses(const std::vector<Workflow> &workflows,
                                                 const std::vector<RunSummary> &runs) {
    const WorkflowPathIndex index = workflowPathIndex(workflows);
    std::map<std::string, std::pair<RunStatus, std::int64_t>> newest;
    for (const auto &run : runs) {
        const auto id = resolveRunWorkflowID(run, workflows, index);
        if (!id)
            continue;
        const std::int64_t time = runTime(run);
        const auto it = newest.find(*id);
        if (it == newest.end() || time > it->second.second)
            newest[*id] = {run.status, time};
    }
    std::map<std::string, RunStatus> statuses;
    for (const auto &[id, entry] : newest)
        statuses[id] = entry.first;
    return statuses;
}

std::vector<RunSummary> runsOfWorkflow(const Workflow &workflow, const std::vector<RunSummary> &runs) {
    const std::string path = workflow.relativePath ? trimmed(*workflow.relativePath) : std::string();
    std::vector<RunSummary> out;
    for (const auto &run : runs) {
        const bool matches =
            run.workflowPath && !path.empty()
                ? *run.workflowPath == path
                : run.workflowName && (*run.workflowName == workflow.name || *run.workflowName == workflow.id);
        if (matches)
            out.push_back(run);
    }
    std::stable_sort(out.begin(), out.end(), [](const RunSummary &a, const RunSummary &b) {
        return a.startedAtMs.value_or(0) > b.startedAtMs.value_or(0);
    });
    return out;
}

std::string relativeTimeLabel(std::int64_t dateMs, std::int64_t nowMs) {
    // Whole seconds, truncated like the division of a time interval.
    const double seconds = static_cast<double>(nowMs - dateMs) / 1000.0;
    if (seconds < 60)
        return "just now";
    if (seconds < 3600)
        return std::to_string(static_cast<std::int64_t>(seconds / 60)) + "m ago";
    if (seconds < 86400)
        return std::to_string(static_cast<std::int64_t>(seconds / 3600)) + "h ago";
    return std::to_string(static_cast<std::int64_t>(seconds / 86400)) + "d ago";
}

std::string runCountLabel(std::size_t count) { return std::to_string(count) + (count == 1 ? " run" : " runs"); }

std::string workflowRunShortId(const std::string &runId) { return runId.substr(0, 12) + "..."; }

std::string runTaskCountLabel(const RunSummary &run) {
    if (!run.summary || run.summary->empty())
        return {};
    const auto total = run.summary->find("total");
    if (total == run.summary->end() || total->second < 1)
        return {};
    const auto finished = run.summary->find("finished");
    return std::to_string(finished == run.summary->end() ? 0 : finished->second) + "/" + std::to_string(total->second) +
           " tasks";
}

std::string doctorSeveritySymbol(const std::string &severity) {
    const std::string level = lowercased(severity);
    if (level == "ok")
        return "checkmark.circle.fill";
    if (level == "warning")
        return "exclamationmark.triangle.fill";
    if (level == "error")
        return "xmark.circle.fill";
    return "info.circle.fill";
}

std::string doctorSeverityColorName(const std::string &severity) {
    const std::string level = lowercased(severity);
    if (level == "ok")
        return "success";
    if (level == "warning")
        return "warning";
    if (level == "error")
        return "danger";
    return "textTertiary";
}

bool doctorSeverityPassed(const std::string &severity) { return lowercased(severity) == "ok"; }

std::string pathHashText(const std::string &absolutePath) {
    return std::to_string(static_cast<std::int64_t>(std::hash<std::string>{}(absolutePath)));
}

std::string workflowNeovimSessionId(const std::string &workflowId, const std::string &absolutePath) {
    return "workflow-nvim-" + workflowId + "-" + pathHashText(absolutePath);
}

std::string importNeovimSessionId(const std::string &importPath, const std::string &absolutePath) {
    return "workflow-import-nvim-" + importPath + "-" + pathHashText(absolutePath);
}

} // namespace Quenlark
