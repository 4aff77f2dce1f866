#pragma once
// LogsTabModel: the transcript ("logs") tab of one run node. Fills the
// transcript either live from the run's chat stream or once from the run's
// recorded chat output, never both, keeps the blocks of its node (exact id or
// "<id>:…"), merges them (ChatBlockMerger) and shows them without noise and
// narrowed by the search. A repeated subscribe or load for what already runs
// is absorbed; results of a superseded run or node are dropped. Copying
// writes the visible blocks (privacy texts in privacy mode) to the pasteboard.
// Main thread.

#include "devtools/ChatProviders.h"
#include "devtools/DevToolsClock.h"
#include "inspector/ChatBlockListModel.h"
#include "inspector/ChatBlockMerger.h"
#include "inspector/ChatTranscriptText.h"
#include "inspector/InspectorLog.h"
#include "inspector/TranscriptPasteboarding.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// True when the block's node id is `nodeId` or starts with `nodeId` + ":".
bool chatBlockBelongsToNode(const ChatBlock &block, const std::string &nodeId);

class LogsTabModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("LogsTabModel is built with its providers")
    Q_PROPERTY(QAbstractItemModel *visibleBlocks READ visibleBlocksModel CONSTANT)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY visibleCountChanged)
    Q_PROPERTY(bool followToBottom READ followToBottom WRITE setFollowToBottom NOTIFY followToBottomChanged)
    Q_PROPERTY(bool hideNoise READ hideNoise WRITE setHideNoise NOTIFY hideNoiseChanged)
    Q_PROPERTY(bool privacyMode READ privacyMode WRITE setPrivacyMode NOTIFY privacyModeChanged)
    Q_PROPERTY(QString transcriptSearchQuery READ transcriptSearchQueryText WRITE setTranscriptSearchQuery NOTIFY
                   transcriptSearchQueryChanged)
    Q_PROPERTY(bool hasSearchQuery READ hasSearchQuery NOTIFY transcriptSearchQueryChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY isStreamingChanged)
    Q_PROPERTY(QString streamError READ streamErrorText NOTIFY streamErrorChanged)
    Q_PROPERTY(bool hasStreamError READ hasStreamError NOTIFY streamErrorChanged)
    Q_PROPERTY(QString scrollRequestToken READ scrollRequestToken NOTIFY scrollRequestTokenChanged)

public:
    LogsTabModel(std::shared_ptr<ChatStreamProviding> streamProvider,
                 std::shared_ptr<ChatHistoryProviding> historyProvider,
                 std::shared_ptr<TranscriptPasteboarding> pasteboard, bool hideNoise, bool privacyMode,
                 std::shared_ptr<DevToolsClock> clock = DevToolsClock::system(), QObject *parent = nullptr);
    ~LogsTabModel() override;

    void setLogSink(InspectorLogSink sink) { m_log = std::move(sink); }

    const std::vector<ChatBlock> &blocks() const { return m_merger.blocks(); }
    std::vector<ChatBlock> visibleBlocks() const { return m_visible->visibleBlocks(); }
    QAbstractItemModel *visibleBlocksModel() const { return m_visible; }
    int visibleCount() const { return m_visible->count(); }

    bool followToBottom() const { return m_followToBottom; }
    void setFollowToBottom(bool on);
    bool hideNoise() const { return m_hideNoise; }
    void setHideNoise(bool on);
    bool privacyMode() const { return m_privacyMode; }
    void setPrivacyMode(bool on);
    const std::string &transcriptSearchQuery() const { return m_transcriptSearchQuery; }
    QString transcriptSearchQueryText() const { return QString::fromStdString(m_transcriptSearchQuery); }
    void setTranscriptSearchQuery(const QString &query);
    bool hasSearchQuery() const;
    bool isStreaming() const { return m_isStreaming; }
    const std::optional<std::string> &streamError() const { return m_streamError; }
    QString streamErrorText() const { return QString::fromStdString(m_streamError.value_or("")); }
    bool hasStreamError() const { return m_streamError.has_value(); }
    QString scrollRequestToken() const { return m_scrollRequestToken; }

    const std::optional<std::string> &activeRunId() const { return m_activeRunId; }
    const std::optional<std::string> &activeNodeId() const { return m_activeNodeId; }
    bool holdsStreamTask() const { return m_streamTask != nullptr; }
    bool holdsSnapshotTask() const { return m_snapshotTask != nullptr; }

    void subscribe(const std::string &runId, const std::string &nodeId);
    void loadRecordedTranscript(const std::string &runId, const std::string &nodeId);
    // Reasons: "switch_context", "invalid_context", "missing_context", "tab_hidden".
    void unsubscribe(const std::string &reason);
    Q_INVOKABLE void retry();
    // Copies the visible blocks with the view's time texts; returns the text.
    std::string copyTranscript(const ChatTimestampText &timestampText);
    Q_INVOKABLE QString copyTranscript();
    // A fresh token: the view scrolls to the end.
    void requestScroll();

signals:
    void visibleCountChanged();
    void followToBottomChanged();
    void hideNoiseChanged();
    void privacyModeChanged();
    void transcriptSearchQueryChanged();
    void isStreamingChanged();
    void streamErrorChanged();
    void scrollRequestTokenChanged();

private:
    void startSubscription(const std::string &runId, const std::string &nodeId);
    void startRecordedLoad(const std::string &runId, const std::string &nodeId);
    void resetTranscript(const std::string &runId, const std::string &nodeId);
    void handleStreamEvent(const SSEEvent &event, const std::string &runId, const std::string &nodeId);
    void setIsStreaming(bool on);
    void setStreamError(std::optional<std::string> error);
    void rebuildVisible();
    static QCoro::Task<> streamTask(QPointer<LogsTabModel> self, std::shared_ptr<GatewayStream<SSEEvent>> stream,
                                    TaskTokenPtr token, std::string runId, std::string nodeId);
    static QCoro::Task<> snapshotTask(QPointer<LogsTabModel> self, std::shared_ptr<ChatHistoryProviding> provider,
                                      TaskTokenPtr token, std::string runId, std::string nodeId);

    std::shared_ptr<ChatStreamProviding> m_streamProvider;
    std::shared_ptr<ChatHistoryProviding> m_historyProvider;
    std::shared_ptr<TranscriptPasteboarding> m_pasteboard;
    std::shared_ptr<DevToolsClock> m_clock;
    InspectorLogSink m_log = logToCategoryLogger;

    ChatBlockMerger m_merger;
    ChatBlockListModel *m_visible = nullptr;
    bool m_followToBottom = true;
    bool m_hideNoise = true;
    bool m_privacyMode = false;
    std::string m_transcriptSearchQuery;
    std::vector<std::string> m_searchTerms;
    bool m_isStreaming = false;
    std::optional<std::string> m_streamError;
    QString m_scrollRequestToken;
    std::optional<std::string> m_activeRunId;
    std::optional<std::string> m_activeNodeId;
    TaskTokenPtr m_streamTask;
    TaskTokenPtr m_snapshotTask;
    std::optional<DevToolsClock::TimePoint> m_subscribedAt;
};

} // namespace Quenlark
