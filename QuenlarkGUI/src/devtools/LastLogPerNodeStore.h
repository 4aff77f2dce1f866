#pragma once
// LastLogPerNodeStore: for the run it follows, the latest non-empty
// transcript line of each node (white space collapsed to single spaces), so a
// running leaf of the tree can show it under its name. Primed once from the
// run's stored blocks and kept current from its live chat stream; blocks of
// another run, noise, blocks without a node and blank ones are skipped.
// Main thread only; its two tasks hold the store weakly.

#include "devtools/ChatBlockFilter.h"
#include "devtools/ChatProviders.h"
#include "devtools/DevToolsClock.h"
#include "foundation/LogCategory.h"
#include "foundation/LogLevel.h"
#include "foundation/LogMetadata.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>

namespace Quenlark {

class LastLogPerNodeStore final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Last-log stores come from the session registry")

public:
    using LogSink = std::function<void(LogCategory, LogLevel, std::string_view, const LogMetadata &)>;

    LastLogPerNodeStore(std::shared_ptr<ChatStreamProviding> streamProvider,
                        std::shared_ptr<ChatHistoryProviding> historyProvider, QObject *parent = nullptr);
    ~LastLogPerNodeStore() override;

    const std::map<std::string, std::string> &lastContent() const { return m_lastContent; }
    const std::optional<std::string> &activeRunId() const { return m_activeRunId; }
    bool isFollowing() const { return m_streamTask != nullptr; }

    Q_INVOKABLE void start(const QString &runId) { startRun(runId.toStdString()); }
    void startRun(const std::string &runId);
    Q_INVOKABLE void stop();
    // The node's text, else that of its greatest "<node>:<suffix>" key.
    std::optional<std::string> lastLog(const std::string &nodeId) const;
    Q_INVOKABLE QString lastLogText(const QString &nodeId) const {
        return QString::fromStdString(lastLog(nodeId.toStdString()).value_or(""));
    }

    void setLogSink(LogSink sink) { m_logSink = std::move(sink); }

    // One line: runs of white space and line breaks become one space, none at
    // either end.
    static std::string collapsed(std::string_view text);

signals:
    void lastContentChanged();

private:
    void accept(const ChatBlock &block, const std::string &runId);
    void log(LogLevel level, std::string_view message, const LogMetadata &metadata) const;

    std::map<std::string, std::string> m_lastContent;
    std::shared_ptr<ChatStreamProviding> m_streamProvider;
    std::shared_ptr<ChatHistoryProviding> m_historyProvider;
    TaskTokenPtr m_streamTask;
    TaskTokenPtr m_historyTask;
    std::optional<std::string> m_activeRunId;
    LogSink m_logSink;
};

} // namespace Quenlark
