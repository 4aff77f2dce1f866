#pragma once
// RunActions: what the run screens do to a run, with the message each outcome
// reports: approve or deny its waiting gate, cancel it, hand its hijacked
// agent session to a terminal, watch it in a terminal. The runs screen and
// the run inspector each hold one and keep their own follow-ups (local
// status, reloads, busy flags, closing the sheet); the live run holds one for
// its own road, through the run's dev-tools client, whose answers name the
// audit row and whose messages name the node ("Approved plan.", "Run
// cancelled."). Every message goes to the
// screen's report with its level; the screen's message line takes its tone
// from the level (notificationLevelTone). Main thread; a screen's actions
// end with it (nothing is reported after it is gone).

#include "devtools/DevToolsClient.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/GUINotificationLevel.h"
#include "runkit/RunPresentation.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace Quenlark {

enum class RunDecision { approve, deny };

// How a decision's success text names what was decided: the run alone
// ("Approved run run-1234", the runs list) or the node on the run ("Approved
// gate on run run-1234", the inspector).
enum class RunDecisionWording { run, nodeOnRun };

// After a hijack: "Hijack ready for run …" is reported (the screen stays), or
// nothing (the screen closes and the terminal speaks for itself).
enum class HijackHandoff { announced, silent };

// A terminal ready to open: its command line, directory and title, and the
// hook that opens it (as it was when the action began).
struct RunTerminalLaunch {
    TerminalCommandHook hook;
    QString commandLine;
    QString workingDirectory;
    QString title;
    void open() const { hook(commandLine, workingDirectory, title); }
};

struct HijackSession;

// A hijacked session's resume command as a terminal runs it: its command
// line and directory.
struct HijackResume {
    QString commandLine;
    QString workingDirectory;
};

// Why a hijacked session gives no resume command, with the message the run
// screens show for it at its level.
struct HijackResumeRefusal {
    enum class Reason { unsupported, missingResume, commandLine };
    Reason reason;
    QString message;
    GUINotificationLevel level;
    // The quoting's own error (commandLine only), as the message names it.
    QString detail = {};
};

// The session's resume command (in `fallbackDirectory` when the session
// names none): "This agent does not support resumable hijack sessions.",
// "Hijack session is missing resume details." or "Hijack error: …" when there
// is none.
std::expected<HijackResume, HijackResumeRefusal> hijackResume(const HijackSession &session,
                                                              const std::string &fallbackDirectory);

class RunActions : public QObject {
    Q_OBJECT

public:
    using Report = std::function<void(const QString &text, GUINotificationLevel level)>;

    RunActions(QuenlarkClient *client, Report report, QObject *parent = nullptr);

    void setTerminalCommandHook(TerminalCommandHook hook) { m_terminalHook = std::move(hook); }
    bool hasTerminalHook() const { return static_cast<bool>(m_terminalHook); }
    // Whether a terminal can be opened; reports that it cannot.
    bool terminalAvailable();

    // Approves or denies the gate `nodeId` (of `iteration`) of the run.
    // Returns whether the engine took the decision; false also without a client.
    QCoro::Task<bool> decide(RunDecision decision, std::string runId, std::string nodeId,
                             std::optional<std::int64_t> iteration, RunDecisionWording wording);
    // The same decision for a screen that words its outcome itself (the
    // approvals screen's toasts, which outlive it): naming `approvalId` where
    // the screen knows it, reporting nothing, and giving the engine's error
    // as its description ("No client." without one). Touches nothing of this
    // object after the engine answers, so the caller may be gone by then.
    QCoro::Task<std::expected<void, QString>> decideUnreported(RunDecision decision, std::string runId,
                                                               std::string nodeId,
                                                               std::optional<std::int64_t> iteration,
                                                               std::optional<std::string> approvalId);
    // Returns whether the engine cancelled the run.
    QCoro::Task<bool> cancel(std::string runId);
    // Asks the engine for the run's agent session and gives its resume
    // command as a terminal; nothing after a failure (reported), without a
    // terminal hook (reported) or without a client.
    QCoro::Task<std::optional<RunTerminalLaunch>> hijack(std::string runId, HijackHandoff handoff);
    // `pellory run watch <run>` in the workspace, as a terminal.
    std::optional<RunTerminalLaunch> watch(const std::string &runId);

    // --- The live run's road: through the run's dev-tools client ---------
    // The audit row the engine named (none when it named none), or the
    // error's description; both reported ("Approved plan.", "Deny error: …").
    using AuditOutcome = std::expected<std::optional<std::string>, std::string>;
    QCoro::Task<AuditOutcome> decideLive(DevToolsClient *devTools, RunDecision decision, std::string runId,
                                         std::string nodeId, std::optional<std::int64_t> iteration);
    // "Run cancelled." or "Cancel error: …".
    QCoro::Task<AuditOutcome> cancelLive(DevToolsClient *devTools, std::string runId);
    // "Run resumed." or "Resume error: …".
    QCoro::Task<AuditOutcome> resumeLive(DevToolsClient *devTools, std::string runId);

private:
    void report(const QString &text, GUINotificationLevel level) const;
    // One dev-tools call: `done` on success, `failed` and the error's description otherwise.
    QCoro::Task<AuditOutcome> reportAudit(QCoro::Task<DevToolsClient::AuditResult> call, QString done, QString failed);

    QPointer<QuenlarkClient> m_client;
    Report m_report;
    TerminalCommandHook m_terminalHook;
};

} // namespace Quenlark
