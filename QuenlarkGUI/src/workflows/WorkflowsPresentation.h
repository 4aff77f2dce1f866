#pragma once
// The workflows screen's rules without Qt: status colours and symbols, which
// run belongs to which workflow (last-run badges and the runs tab), the runs
// tab's order and time labels, the doctor's severities and the Neovim
// session ids. Colours are Theme property names.

#include "models/RunStatus.h"
#include "models/RunSummary.h"
#include "models/Workflow.h"
#include "models/WorkflowStatus.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

std::string workflowStatusBadgeColorName(WorkflowStatus status);
std::string workflowRunStatusColorName(RunStatus status);
std::string runStatusSymbol(RunStatus status);

// Path text (and its last component) to workflow id, later workflows winning.
using WorkflowPathIndex = std::map<std::string, std::string>;
WorkflowPathIndex workflowPathIndex(const std::vector<Workflow> &workflows);
std::optional<std::string> resolveRunWorkflowID(const RunSummary &run, const std::vector<Workflow> &workflows,
                                                const WorkflowPathIndex &index);
// The status of each workflow's newest run (start, else finish, else 0;
// the first of equal times wins).
std::map<std::string, RunStatus> lastRunStatuses(const std::vector<Workflow> &workflows,
                                                 const std::vector<RunSummary> &runs);

// The runs tab: the runs of one workflow, newest start first (stable).
std::vector<RunSummary> runsOfWorkflow(const Workflow &workflow, const std::vector<RunSummary> &runs);
// "just now", "5m ago", "2h ago", "3d ago".
std::string relativeTimeLabel(std::int64_t dateMs, std::int64_t nowMs);
// "3 runs", "1 run".
std::string runCountLabel(std::size_t count);
// "0123456789ab..." (the dots always).
std::string workflowRunShortId(const std::string &runId);
// "2/5 tasks", or "" without a positive total.
std::string runTaskCountLabel(const RunSummary &run);

// Doctor severities, case-insensitive: ok, warning, error, anything else.
std::string doctorSeveritySymbol(const std::string &severity);
std::string doctorSeverityColorName(const std::string &severity);
bool doctorSeverityPassed(const std::string &severity);

// A signed decimal hash of the path, stable within one run.
std::string pathHashText(const std::string &absolutePath);
// "workflow-nvim-<id>-<hash>" and "workflow-import-nvim-<path>-<hash>".
std::string workflowNeovimSessionId(const std::string &workflowId, const std::string &absolutePath);
std::string importNeovimSessionId(const std::string &importPath, const std::string &absolutePath);

} // namespace Quenlark
