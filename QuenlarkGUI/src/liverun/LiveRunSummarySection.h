#pragma once
// LiveRunSummarySection: the engine's summary of the run (title, status,
// start and end, the task waiting for approval), fetched on open and polled
// every 5 s while the screen shows. A failure that means the run is gone
// marks it not found and ends its stream; any other failure is shown with a
// retry. After each summary the screen hears `refreshed`.

#include "devtools/DevToolsClock.h"
#include "liverun/LiveRunSectionContext.h"
#include "models/RunTask.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class CallError;

class LiveRunSummarySection final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the live run screen")
    Q_PROPERTY(QString displayTitle READ displayTitleText NOTIFY changed)
    Q_PROPERTY(bool runNotFound READ runNotFound NOTIFY changed)
    Q_PROPERTY(QString runLoadError READ runLoadErrorText NOTIFY changed)

public:
    static constexpr std::chrono::seconds pollInterval{5};

    // `summaryRefreshed`: the host's hook, told each summary.
    LiveRunSummarySection(LiveRunSectionContext context, std::function<void(const RunSummary &)> summaryRefreshed,
                          QObject *parent = nullptr);
    ~LiveRunSummarySection() override;

    // A failure that means the run no longer exists.
    static bool isRunNotFound(const CallError &error);
    // The first task waiting for an approval ("blocked", "waiting-approval",
    // "waitingapproval", trimmed and lower-cased).
    static std::optional<RunTask> blockedApprovalTaskOf(const std::vector<RunTask> &tasks);

    // The summary's workflow name, trimmed, else "Live Run".
    std::string displayTitle() const;
    QString displayTitleText() const { return QString::fromStdString(displayTitle()); }
    const std::optional<RunSummary> &runSummary() const { return m_runSummary; }
    const std::optional<RunTask> &blockedApprovalTask() const { return m_blockedApprovalTask; }
    const std::optional<std::string> &runLoadError() const { return m_runLoadError; }
    QString runLoadErrorText() const { return QString::fromStdString(m_runLoadError.value_or("")); }
    bool runNotFound() const { return m_runNotFound; }
    bool isPolling() const { return m_pollToken != nullptr; }

    QCoro::Task<> refresh();
    Q_INVOKABLE void retryRunLoad() { refresh(); }
    void startPolling();
    void stopPolling();
    // The error line: set by the screen for a refused id, cleared once the
    // stream names the run's status.
    void setRunLoadError(std::optional<std::string> error);

signals:
    void changed();
    void refreshed();

private:
    QCoro::Task<> poll(TaskTokenPtr token);
    template <typename T> void set(T &field, T value) {
        if (field == value)
            return;
        field = std::move(value);
        emit changed();
    }

    LiveRunSectionContext m_context;
    std::function<void(const RunSummary &)> m_summaryRefreshed;
    std::optional<RunSummary> m_runSummary;
    std::optional<RunTask> m_blockedApprovalTask;
    std::optional<std::string> m_runLoadError;
    bool m_runNotFound = false;
    TaskTokenPtr m_pollToken;
};

} // namespace Quenlark
