#include "runkit/RunActions.h"

#include "gateway/CallErrorText.h"
#include "models/HijackSession.h"
#include "process/ShellQuote.h"

namespace Quenlark {

std::expected<HijackResume, HijackResumeRefusal> hijackResume(const HijackSession &session,
                                                              const std::string &fallbackDirectory) {
    using Reason = HijackResumeRefusal::Reason;
    if (!session.supportsResume)
        return std::unexpected(HijackResumeRefusal{
            Reason::unsupported, QStringLiteral("This agent does not support resumable hijack sessions."),
            GUINotificationLevel::warning});
    const auto spec = session.resumeLaunchSpec(fallbackDirectory);
    if (!spec)
        return std::unexpected(HijackResumeRefusal{Reason::missingResume,
                                                   QStringLiteral("Hijack session is missing resume details."),
                                                   GUINotificationLevel::error});
    std::vector<std::string> words{spec->command};
    words.insert(words.end(), spec->arguments.begin(), spec->arguments.end());
    const auto commandLine = shellCommandLine(words);
    if (!commandLine)
        return std::unexpected(HijackResumeRefusal{Reason::commandLine,
                                                   QStringLiteral("Hijack error: ") + commandLine.error(),
                                                   GUINotificationLevel::error, commandLine.error()});
    return HijackResume{*commandLine, QString::fromStdString(spec->workingDirectory)};
}

RunActions::RunActions(QuenlarkClient *client, Report report, QObject *parent)
    : QObject(parent), m_client(client), m_report(std::move(report)) {}

void RunActions::report(const QString &text, GUINotificationLevel level) const {
    if (m_report)
        m_report(text, level);
}

bool RunActions::terminalAvailable() {
    if (m_terminalHook)
        return true;
    report(QStringLiteral("Terminal command hook is unavailable."), GUINotificationLevel::warning);
    return false;
}

QCoro::Task<std::expected<void, QString>> RunActions::decideUnreported(RunDecision decision, std::string runId,
                                                                       std::string nodeId,
                                                                       std::optional<std::int64_t> iteration,
                                                                       std::optional<std::string> approvalId) {
    QPointer client = m_client;
    if (!client)
        co_return std::unexpected(QStringLiteral("No client."));
    // Named before the await: g++ 12 crashes on a co_await of a conditional expression.
    auto call =
        decision == RunDecision::approve
            ? client->approveNode(std::move(runId), std::move(nodeId), iteration, std::move(approvalId), std::nullopt)
            : client->denyNode(std::move(runId), std::move(nodeId), iteration, std::move(approvalId), std::nullopt);
    auto result = co_await std::move(call);
    if (!result)
        co_return std::unexpected(describe(result.error()));
    co_return {};
}

QCoro::Task<bool> RunActions::decide(RunDecision decision, std::string runId, std::string nodeId,
                                     std::optional<std::int64_t> iteration, RunDecisionWording wording) {
    if (!m_client)
        co_return false;
    const bool approve = decision == RunDecision::approve;
    QPointer self(this);
    auto result = co_await decideUnreported(decision, runId, nodeId, iteration, std::nullopt);
    if (!self)
        co_return false;
    if (!result) {
        self->report((approve ? QStringLiteral("Approve error: ") : QStringLiteral("Deny error: ")) + result.error(),
                     GUINotificationLevel::error);
        co_return false;
    }
    const QString decided = approve ? QStringLiteral("Approved ") : QStringLiteral("Denied ");
    const QString what = wording == RunDecisionWording::nodeOnRun
                             ? QString::fromStdString(nodeId) + QStringLiteral(" on run ")
                             : QStringLiteral("run ");
    self->report(decided + what + shortRunId(runId), GUINotificationLevel::approval);
    co_return true;
}

QCoro::Task<bool> RunActions::cancel(std::string runId) {
    QPointer client = m_client;
    if (!client)
        co_return false;
    QPointer self(this);
    auto result = co_await client->cancelRun(runId);
    if (!self)
        co_return false;
    if (!result) {
        self->report(QStringLiteral("Cancel error: ") + describe(result.error()), GUINotificationLevel::error);
        co_return false;
    }
    self->report(QStringLiteral("Cancelled run ") + shortRunId(runId), GUINotificationLevel::runUpdate);
    co_return true;
}

QCoro::Task<std::optional<RunTerminalLaunch>> RunActions::hijack(std::string runId, HijackHandoff handoff) {
    if (!terminalAvailable())
        co_return std::nullopt;
    QPointer client = m_client;
    if (!client)
        co_return std::nullopt;
    report(QStringLiteral("Starting hijack session..."), GUINotificationLevel::info);
    const TerminalCommandHook hook = m_terminalHook;
    const std::string workspace = client->cwd();
    QPointer self(this);
    auto result = co_await client->hijackRun(runId);
    if (!self)
        co_return std::nullopt;
    if (!result) {
        self->report(QStringLiteral("Hijack error: ") + describe(result.error()), GUINotificationLevel::error);
        co_return std::nullopt;
    }
    const auto resume = hijackResume(*result, workspace);
    if (!resume) {
        self->report(resume.error().message, resume.error().level);
        co_return std::nullopt;
    }
    if (handoff == HijackHandoff::announced)
        self->report(QStringLiteral("Hijack ready for run ") + shortRunId(runId) + u'.', GUINotificationLevel::success);
    co_return RunTerminalLaunch{hook, resume->commandLine, resume->workingDirectory,
                                QStringLiteral("Hijack ") + shortRunId(runId)};
}

QCoro::Task<RunActions::AuditOutcome> RunActions::reportAudit(QCoro::Task<DevToolsClient::AuditResult> call,
                                                              QString done, QString failed) {
    QPointer self(this);
    auto result = co_await std::move(call);
    if (!self)
        co_return std::unexpected(std::string());
    if (!result) {
        const std::string error = result.error().description();
        self->report(failed + QString::fromStdString(error), GUINotificationLevel::error);
        co_return std::unexpected(error);
    }
    self->report(done, GUINotificationLevel::success);
    co_return *result;
}

QCoro::Task<RunActions::AuditOutcome> RunActions::decideLive(DevToolsClient *devTools, RunDecision decision,
                                                             std::string runId, std::string nodeId,
                                                             std::optional<std::int64_t> iteration) {
    const bool approve = decision == RunDecision::approve;
    const QString node = QString::fromStdString(nodeId);
    // Named before the await: g++ 12 crashes on a co_await of a conditional expression.
    auto call = approve ? devTools->approve(runId, nodeId, iteration) : devTools->deny(runId, nodeId, iteration);
    co_return co_await reportAudit(std::move(call),
                                   (approve ? QStringLiteral("Approved ") : QStringLiteral("Denied ")) + node + u'.',
                                   approve ? QStringLiteral("Approve error: ") : QStringLiteral("Deny error: "));
}

QCoro::Task<RunActions::AuditOutcome> RunActions::cancelLive(DevToolsClient *devTools, std::string runId) {
    co_return co_await reportAudit(devTools->cancel(runId), QStringLiteral("Run cancelled."),
                                   QStringLiteral("Cancel error: "));
}

QCoro::Task<RunActions::AuditOutcome> RunActions::resumeLive(DevToolsClient *devTools, std::string runId) {
    co_return co_await reportAudit(devTools->resume(runId), QStringLiteral("Run resumed."),
                                   QStringLiteral("Resume error: "));
}

std::optional<RunTerminalLaunch> RunActions::watch(const std::string &runId) {
    if (!terminalAvailable())
        return std::nullopt;
    const auto commandLine = shellCommandLine({runId});
    if (!commandLine) {
        report(QStringLiteral("Watch error: ") + commandLine.error(), GUINotificationLevel::error);
        return std::nullopt;
    }
    // The workspace, not the application's own directory.
    const QString cwd = m_client ? QString::fromStdString(m_client->cwd()) : QString();
    return RunTerminalLaunch{m_terminalHook, QStringLiteral("pellory run watch ") + *commandLine, cwd,
                             QStringLiteral("Watch ") + shortRunId(runId)};
}

} // namespace Quenlark
