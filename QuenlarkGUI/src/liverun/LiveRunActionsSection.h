#pragma once
// LiveRunActionsSection: what the live run screen does to its run and the
// message line that tells how it went. Cancel, deny and rewind ask first;
// approve and deny decide the task the summary found waiting; hijack opens
// the agent's session in a terminal and Logs the engine's log command; each
// success keeps the action's audit row (Open History) and refreshes the
// summary. One cancel and one decision at a time.

#include "liverun/LiveRunSectionContext.h"
#include "models/HijackSession.h"
#include "models/RunStatus.h"
#include "models/RunTask.h"
#include "notifications/GUINotificationLevel.h"
#include "runkit/PendingConfirmation.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class DevToolsClient;
class LiveRunSummarySection;
class RunActions;

class LiveRunActionsSection final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the live run screen")
    Q_PROPERTY(QString actionMessage READ actionMessageText NOTIFY changed)
    Q_PROPERTY(QString actionMessageColor READ actionMessageColor NOTIFY changed)
    Q_PROPERTY(bool showsOpenHistory READ showsOpenHistory NOTIFY changed)
    Q_PROPERTY(bool hasBlockedApprovalTask READ hasBlockedApprovalTask NOTIFY changed)
    Q_PROPERTY(QString approvalText READ approvalText NOTIFY changed)
    Q_PROPERTY(bool canDecideApproval READ canDecideApproval NOTIFY changed)
    Q_PROPERTY(bool cancelInFlight READ cancelInFlight NOTIFY changed)
    Q_PROPERTY(bool approvalActionInFlight READ approvalActionInFlight NOTIFY changed)
    Q_PROPERTY(bool showCancelConfirmation READ showCancelConfirmation NOTIFY changed)
    Q_PROPERTY(QString cancelConfirmationMessage READ cancelConfirmationMessage NOTIFY changed)
    Q_PROPERTY(bool showDenyConfirmation READ showDenyConfirmation NOTIFY changed)
    Q_PROPERTY(QString denyConfirmationMessage READ denyConfirmationMessage NOTIFY changed)
    Q_PROPERTY(bool showRewindConfirmation READ showRewindConfirmation NOTIFY changed)
    Q_PROPERTY(int pendingRewindFrameNo READ pendingRewindFrameNoValue NOTIFY changed)

public:
    struct Hooks {
        // Runs a command line in a terminal: (command line, working directory, title).
        std::function<void(const QString &, const QString &, const QString &)> openTerminalCommand;
        std::function<void(const QString &)> openAuditHistory;
        // Where "Copy" goes; none: the clipboard.
        std::function<void(const QString &)> copyText;
        // The run's status as the screen reads it.
        std::function<RunStatus()> effectiveStatus;
    };

    // `summary` outlives this section; `defaultDirectory` empty: the process's.
    LiveRunActionsSection(LiveRunSectionContext context, std::shared_ptr<DevToolsClient> devToolsClient,
                          LiveRunSummarySection *summary, Hooks hooks, QString defaultDirectory,
                          QObject *parent = nullptr);

    // The first `count` user-perceived characters.
    static QString prefix(const QString &text, int count = 8);

    const std::optional<QString> &actionMessage() const { return m_actionMessage; }
    QString actionMessageText() const { return m_actionMessage.value_or(QString()); }
    const std::optional<std::string> &actionAuditRowId() const { return m_actionAuditRowId; }
    QString actionMessageColor() const { return m_actionMessageColor; }
    bool showsOpenHistory() const { return m_actionAuditRowId && !m_actionAuditRowId->empty(); }
    bool hasBlockedApprovalTask() const;
    QString approvalText() const;
    bool canDecideApproval() const;
    bool hijacking() const { return m_hijacking; }
    bool cancelInFlight() const { return m_cancelInFlight; }
    bool approvalActionInFlight() const { return m_approvalActionInFlight; }
    bool showCancelConfirmation() const { return m_pendingCancel.isPending(); }
    QString cancelConfirmationMessage() const;
    bool showDenyConfirmation() const { return m_pendingDeny.isPending(); }
    const std::optional<RunConfirmation> &pendingDeny() const { return m_pendingDeny.pending(); }
    QString denyConfirmationMessage() const;
    bool showRewindConfirmation() const { return m_pendingRewind.isPending(); }
    std::optional<std::int64_t> pendingRewindFrameNo() const;
    int pendingRewindFrameNoValue() const;

    Q_INVOKABLE void requestCancel();
    Q_INVOKABLE void confirmCancel();
    Q_INVOKABLE void dismissCancel();
    Q_INVOKABLE void requestResume() { resumeRun(); }
    Q_INVOKABLE void approve();
    Q_INVOKABLE void requestDeny();
    Q_INVOKABLE void confirmDeny();
    Q_INVOKABLE void dismissDeny();
    // Asks to rewind to the frame shown (the latest while live).
    Q_INVOKABLE void requestRewind();
    void requestRewindAt(std::int64_t frameNo);
    Q_INVOKABLE void confirmRewind(int frameNo);
    Q_INVOKABLE void dismissRewind();
    Q_INVOKABLE void dismissActionMessage();
    Q_INVOKABLE void openAuditHistory();
    Q_INVOKABLE void startHijack();
    Q_INVOKABLE void openLogs();

    QCoro::Task<> cancelRun();
    QCoro::Task<> resumeRun();
    // Approves or denies the task's node; one decision at a time.
    QCoro::Task<> decideTask(RunTask task, bool approve);
    QCoro::Task<> hijack();
    void openHijackSession(const HijackSession &session);
    void setActionMessage(const QString &message, const QString &color, std::optional<std::string> auditRowId);
    // The message line in the tone of its level.
    void setActionMessage(const QString &message, GUINotificationLevel level, std::optional<std::string> auditRowId);

signals:
    void changed();

private:
    QCoro::Task<> rewindTo(std::int64_t frameNo);
    QString cancelQuestion() const;
    QString denyQuestion(const std::string &nodeId) const;
    QString workingDirectory() const;
    void copy(const QString &text) const;
    template <typename T> void set(T &field, T value) {
        if (field == value)
            return;
        field = std::move(value);
        emit changed();
    }

    LiveRunSectionContext m_context;
    std::shared_ptr<DevToolsClient> m_devToolsClient;
    LiveRunSummarySection *m_summary;
    Hooks m_hooks;
    QString m_defaultDirectory;
    // Approve, deny, cancel and resume with their messages (the run kit's, on the dev-tools road).
    RunActions *m_runActions = nullptr;

    std::optional<QString> m_actionMessage;
    std::optional<std::string> m_actionAuditRowId;
    QString m_actionMessageColor = QStringLiteral("textTertiary");
    bool m_hijacking = false;
    bool m_cancelInFlight = false;
    bool m_approvalActionInFlight = false;
    PendingConfirmation m_pendingCancel;
    PendingConfirmation m_pendingDeny;
    PendingConfirmation m_pendingRewind;
};

} // namespace Quenlark
