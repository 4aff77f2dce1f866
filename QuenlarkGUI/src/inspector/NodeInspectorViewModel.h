#pragma once
// NodeInspectorViewModel: the node inspector panel of a run's live-run store.
// It reads the selected node (a ghost copy included) and gives the panel its
// header texts, failed-node banner, ghost banner, props rows, tool calls and
// role sentence; for a task node it offers the Output, Diff and Logs tabs and
// owns the controller of the selected one only (another tab, or a switch
// between task and non-task, discards it). On a selection change it picks
// the new node's default tab and logs the change. Copies go to the
// pasteboard; the retry of a failed node is logged, nothing is sent. Main
// thread.

#include "devtools/ChatProviders.h"
#include "devtools/DevToolsStore.h"
#include "inspector/InspectorLog.h"
#include "inspector/InspectorValue.h"
#include "inspector/NodeDiffFetching.h"
#include "inspector/NodeInspectorPresentation.h"
#include "inspector/NodeOutputFetching.h"
#include "inspector/TranscriptPasteboarding.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace Quenlark {

class AppSettings;

// What the panel hands its tabs: the output, diff and chat providers (the
// host's gateway client), the clipboard and the settings of the Logs tab.
struct NodeInspectorServices {
    std::shared_ptr<NodeOutputFetching> output;
    std::shared_ptr<NodeDiffFetching> diff;
    std::shared_ptr<ChatStreamProviding> chatStream;
    std::shared_ptr<ChatHistoryProviding> chatHistory;
    std::shared_ptr<TranscriptPasteboarding> pasteboard;
    AppSettings *settings = nullptr;
};

class NodeInspectorViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("NodeInspectorViewModel is built by the live run screen")
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY nodeChanged)
    Q_PROPERTY(bool isTask READ isTask NOTIFY nodeChanged)
    Q_PROPERTY(QString nodeName READ nodeName NOTIFY nodeChanged)
    Q_PROPERTY(QString stateLabel READ stateLabel NOTIFY nodeChanged)
    Q_PROPERTY(QString stateSymbol READ stateSymbol NOTIFY nodeChanged)
    Q_PROPERTY(QString stateColorName READ stateColorName NOTIFY nodeChanged)
    Q_PROPERTY(QString nodeIdText READ nodeIdText NOTIFY nodeChanged)
    Q_PROPERTY(QString iterationText READ iterationText NOTIFY nodeChanged)
    Q_PROPERTY(QString timingText READ timingText NOTIFY nodeChanged)
    Q_PROPERTY(bool isFailed READ isFailed NOTIFY nodeChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY nodeChanged)
    Q_PROPERTY(QString errorStack READ errorStack NOTIFY nodeChanged)
    // The "errorStack" prop is a string (empty or not): the stack toggle shows.
    Q_PROPERTY(bool hasErrorStack READ hasErrorStack NOTIFY nodeChanged)
    Q_PROPERTY(bool hasTask READ hasTask NOTIFY nodeChanged)
    Q_PROPERTY(bool runSupportsRetry READ runSupportsRetry NOTIFY nodeChanged)
    Q_PROPERTY(bool isGhost READ isGhost NOTIFY nodeChanged)
    Q_PROPERTY(QString ghostText READ ghostText NOTIFY nodeChanged)
    Q_PROPERTY(QString roleDescription READ roleDescription NOTIFY nodeChanged)
    Q_PROPERTY(bool hasPropKeys READ hasPropKeys NOTIFY nodeChanged)
    // [{name, value, summary, showsOpenPrompt}] in sortedKeys order
    Q_PROPERTY(QVariantList propRows READ propRows NOTIFY nodeChanged)
    // [{id, name, status, sideEffect, sideEffectColor}]
    Q_PROPERTY(QVariantList toolCalls READ toolCalls NOTIFY nodeChanged)
    // [{key, title}] for output, diff, logs
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    // The shown tab's controller (none for a node that is not a task).
    Q_PROPERTY(QObject *tabController READ tabController NOTIFY tabControllerChanged)
    Q_PROPERTY(bool hasOpenPrompt READ hasOpenPrompt CONSTANT)
    Q_PROPERTY(Quenlark::ValueExpansion *propsExpansion READ propsExpansion CONSTANT)
    // The user's reduce-motion setting: the panel's openings and closings jump.
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `onOpenPrompt`: the host's open-prompt action; none hides the buttons.
    NodeInspectorViewModel(DevToolsStore *store, NodeInspectorServices services,
                           std::function<void()> onOpenPrompt = {}, QObject *parent = nullptr);
    ~NodeInspectorViewModel() override;

    void setLogSink(InspectorLogSink sink) { m_log = std::move(sink); }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    const DevToolsNode *selectedNode() const;
    InspectorTab selectedTabValue() const { return m_selectedTab; }
    void setSelectedTabValue(InspectorTab tab);
    std::optional<std::int64_t> ghostUnmountedFrameNo() const;
    // The retry button's action with the task's node id.
    void handleRetryRequest(const std::string &nodeId);

    bool hasSelection() const { return selectedNode() != nullptr; }
    bool isTask() const;
    QString nodeName() const;
    QString stateLabel() const;
    QString stateSymbol() const;
    QString stateColorName() const;
    QString nodeIdText() const;
    QString iterationText() const;
    QString timingText() const;
    bool isFailed() const;
    QString errorText() const;
    QString errorStack() const;
    bool hasErrorStack() const;
    bool hasTask() const;
    bool runSupportsRetry() const;
    bool isGhost() const;
    QString ghostText() const;
    QString roleDescription() const;
    bool hasPropKeys() const;
    QVariantList propRows() const;
    QVariantList toolCalls() const;
    QVariantList tabs() const;
    QString selectedTab() const;
    void setSelectedTab(const QString &key);
    QObject *tabController() const { return m_tabController; }
    bool hasOpenPrompt() const { return static_cast<bool>(m_onOpenPrompt); }
    ValueExpansion *propsExpansion() const { return m_propsExpansion; }
    bool reduceMotion() const;

    Q_INVOKABLE void copyNodeId();
    Q_INVOKABLE void copyProp(const QString &name);
    Q_INVOKABLE void requestRetry();
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void openPrompt();
    // The panel came on screen (the build clock starts).
    Q_INVOKABLE void appeared();

signals:
    void nodeChanged();
    void selectedTabChanged();
    void tabControllerChanged();
    void reduceMotionChanged();

private:
    void storeChanged();
    void selectionChanged();
    void syncTabController();
    void copy(const std::string &text);
    void log(LogLevel level, std::string_view message, const LogMetadata &metadata) const;

    QPointer<DevToolsStore> m_store;
    NodeInspectorServices m_services;
    std::function<void()> m_onOpenPrompt;
    InspectorLogSink m_log = logToCategoryLogger;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    ValueExpansion *m_propsExpansion = nullptr;

    InspectorTab m_selectedTab = InspectorTab::logs;
    std::optional<std::int64_t> m_seenSelection;
    std::chrono::steady_clock::time_point m_buildStart{};

    // The shown tab: its controller and what it was made for.
    QObject *m_tabController = nullptr;
    std::optional<InspectorTab> m_controllerTab;
};

} // namespace Quenlark
