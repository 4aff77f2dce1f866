#pragma once
// LogsTabController: what the transcript tab's view decides. It owns the
// tab's LogsTabModel and keeps it on the right source for the store's
// selected task node (the recorded transcript of a finished, failed or
// cancelled run, the live stream otherwise; nothing without a task), and it
// keeps the list following its end: the view reports where the end of the
// list lies, scrolling more than 14 points above it stops following, coming
// back within 14 points resumes it when the setting allows, and reports
// during 0.2 s after a scroll to the end are ignored. Main thread.

#include "devtools/DevToolsClock.h"
#include "devtools/DevToolsStore.h"
#include "inspector/LogsTabModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

namespace Quenlark {

class AppSettings;

class LogsTabController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("LogsTabController is built by the inspector's host")
    Q_PROPERTY(Quenlark::LogsTabModel *model READ model CONSTANT)

public:
    static constexpr double bottomTolerance = 14.0;
    static constexpr std::chrono::milliseconds scrollSettleTime{200};

    LogsTabController(DevToolsStore *store, std::shared_ptr<ChatStreamProviding> streamProvider,
                      std::shared_ptr<ChatHistoryProviding> historyProvider,
                      std::shared_ptr<TranscriptPasteboarding> pasteboard, AppSettings *settings,
                      std::shared_ptr<DevToolsClock> clock = DevToolsClock::system(), QObject *parent = nullptr);

    LogsTabModel *model() const { return m_model; }

    // The view came on screen / left it.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    // The end of the list lies `bottomY` points down the content; the viewport
    // shows `viewportHeight` points from the current scroll position.
    Q_INVOKABLE void handleBottomOffset(double bottomY, double viewportHeight);
    void syncSubscription();
    bool autoResumeAtBottom() const;

signals:
    // The view scrolls to the end of the list.
    void scrollToBottomRequested();

private:
    void storeChanged();
    void scrollToBottom();

    QPointer<DevToolsStore> m_store;
    QPointer<AppSettings> m_settings;
    std::shared_ptr<DevToolsClock> m_clock;
    LogsTabModel *m_model = nullptr;
    bool m_onScreen = false;
    DevToolsClock::TimePoint m_suppressBottomTrackingUntil{};
    // What the last synchronisation saw, so unrelated store changes pass.
    std::optional<std::string> m_seenRunId;
    std::optional<std::int64_t> m_seenNodeId;
    RunStatus m_seenStatus = RunStatus::unknown;
};

} // namespace Quenlark
