/*
 * Loads one run's summary from the engine and keeps it fresh on a timer. poll() sleeps, then
 * awaits refresh(), which turns the reply into the fields the screen reads and passes the status
 * on to the shared store. Both are coroutines that can outlive the section, so they hold a
 * QPointer to it and test it after each wait. A token shared between the loop and stopPolling()
 * ends the loop.
 */
#include "liverun/LiveRunSummarySection.h"

#include "devtools/DevToolsStore.h"
#include "foundation/GatewayJson.h"
#include "gateway/QuenlarkClient.h"

namespace Quenlark {

LiveRunSummarySection::LiveRunSummarySection(LiveRunSectionContext context,
                                             std::function<void(const RunSummary &)> summaryRefreshed, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_summaryRefreshed(std::move(summaryRefreshed)) {}

LiveRunSummarySection::~LiveRunSummarySection() { stopPolling(); }

std::string LiveRunSummarySection::displayTitle() const {
    if (m_runSummary && m_runSummary->workflowName) {
        // A name made of blanks trims to nothing and falls through to the default title.
        std::string name = asciiTrimmed(*m_runSummary->workflowName);
        if (!name.empty())
            return name;
    }
    return "Live Run";
}

bool LiveRunSummarySection::isRunNotFound(const CallError &error) {
    if (DevToolsStore::clientError(error).kind() == DevToolsClientError::Case::runNotFound)
        return true;
    if (error.is(QuenlarkError::Kind::notFound))
        return true;
    // Last resort for errors that carry the meaning only in their text; lower-casing makes "Run
    // Not Found" match too.
    const std::string text = asciiLowered(error.description());
    return text.find("run not found") != std::string::npos || text.find("resource not found") != std::string::npos;
}

std::optional<RunTask> LiveRunSummarySection::blockedApprovalTaskOf(const std::vector<RunTask> &tasks) {
    for (const RunTask &task : tasks) {
        const std::string state = asciiLowered(asciiTrimmed(task.state));
        if (state == "blocked" || state == "waiting-approval" || state == "waitingapproval")
            return task;
    }
    return std::nullopt;
}

void LiveRunSummarySection::setRunLoadError(std::optional<std::string> error) { set(m_runLoadError, std::move(error)); }

QCoro::Task<> LiveRunSummarySection::refresh() {
    if (!m_context.quenlark || m_context.runId.isEmpty() || m_context.refusesRunId())
        co_return;
    QPointer self(this);
    const std::string runId = m_context.runIdString();
    auto result = co_await m_context.quenlark->inspectRun(runId);
    if (!self)
        co_return;
    if (result) {
        RunSummary run = result->run;
        self->set(self->m_runSummary, std::optional(run));
        self->set(self->m_blockedApprovalTask, blockedApprovalTaskOf(result->tasks));
        self->set(self->m_runLoadError, std::optional<std::string>());
        self->set(self->m_runNotFound, false);
        // An unknown status is held back so it can't overwrite what the store already has.
        if (run.status != RunStatus::unknown)
            self->m_context.store->updateRunStatus(run.status);
        emit self->refreshed();
        if (self->m_summaryRefreshed)
            self->m_summaryRefreshed(run);
        co_return;
    }
    // Neither branch below clears the last good summary, so the title stays while the error shows.
    const CallError &error = result.error();
    if (isRunNotFound(error)) {
        self->set(self->m_runNotFound, true);
        self->m_context.store->disconnect();
    } else {
        self->set(self->m_runLoadError, std::optional(error.description()));
    }
    self->m_context.log(LogCategory::error, LogLevel::error, "LiveRunView refresh failed",
                        {{"run_id", runId}, {"error", error.description()}});
}

void LiveRunSummarySection::startPolling() {
    stopPolling();
    // Each loop gets its own token, so one still sleeping from an earlier start stays cancelled
    // and can't join the new one.
    m_pollToken = std::make_shared<TaskToken>();
    poll(m_pollToken);
}

void LiveRunSummarySection::stopPolling() {
    if (auto token = std::exchange(m_pollToken, nullptr))
        token->cancel();
}

QCoro::Task<> LiveRunSummarySection::poll(TaskTokenPtr token) {
    QPointer self(this);
    const auto clock = m_context.clock;
    while (!token->isCancelled()) {
        // The wait comes first and starts once the last refresh has ended, so the loop's own
        // refreshes never overlap: one that takes 2 s puts the next start 7 s after its own.
        const bool slept = co_await clock->sleep(pollInterval, token);
        // A screen that is gone has nothing to say.
        if (!self)
            co_return;
        if (!slept || token->isCancelled()) {
            self->m_context.log(LogCategory::ui, LogLevel::debug, "LiveRunView poll sleep interrupted",
                                {{"run_id", self->m_context.runIdString()}, {"error", "The poll was cancelled."}});
            co_return;
        }
        co_await self->refresh();
        if (!self)
            co_return;
    }
}

} // namespace Quenlark
