#pragma once
// LiveRunTreeUITestHarnessModel: a whole live run screen that runs without
// the engine, for UI tests: the header ("Live Run Tree"), scrubber, tree and
// node inspector over a store fed by the fixture providers, with node 5
// selected whenever nothing is, and a warning when a rewind became
// impossible while its confirmation was up. It has no summary polling, no
// run actions beyond refresh and clear history, and no banners. The
// composition root chooses it (UI-test mode and QUENLARK_GUI_UITEST_TREE=1)
// and hands it the fixture's switches. Main thread only.

#include "devtools/ChatProviders.h"
#include "devtools/DevToolsStore.h"
#include "devtools/LastLogPerNodeStore.h"
#include "inspector/NodeInspectorViewModel.h"
#include "liverun/FrameScrubberViewModel.h"
#include "liverun/LiveRunFixtureDevToolsProvider.h"
#include "liverun/LiveRunHeaderModel.h"
#include "liverun/LiveRunLayoutModel.h"
#include "liverun/LiveRunTreeViewModel.h"
#include "liverun/UITestFixtureChatStreamProvider.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace Quenlark {

class QuenlarkClient;

class LiveRunTreeUITestHarnessModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The harness is built by the composition root")
    Q_PROPERTY(bool isHarness READ isHarness CONSTANT)
    Q_PROPERTY(QObject *header READ header CONSTANT)
    Q_PROPERTY(QObject *scrubber READ scrubber CONSTANT)
    Q_PROPERTY(QObject *layout READ layout CONSTANT)
    Q_PROPERTY(QObject *tree READ tree CONSTANT)
    Q_PROPERTY(QObject *inspector READ inspector CONSTANT)
    Q_PROPERTY(bool isHistorical READ isHistorical NOTIFY changed)
    Q_PROPERTY(QString rewindWarning READ rewindWarningText NOTIFY changed)
    Q_PROPERTY(bool showRewindConfirmation READ showRewindConfirmation NOTIFY changed)
    Q_PROPERTY(int pendingRewindFrameNo READ pendingRewindFrameNoValue NOTIFY changed)

public:
    static constexpr std::int64_t defaultSelectedNodeId = 5;
    static constexpr char rewindLostText[] = "Run finished before confirmation. Rewind is now unavailable.";

    // Whether the live run screen gives way to the harness: UI-test mode and
    // "QUENLARK_GUI_UITEST_TREE" exactly "1".
    static bool usesUITestHarness(bool uiTesting, const ProcessEnvironment &environment);
    // The harness's layout: the live run screen's, with the tree pane at
    // least 340 wide and the inspector at least 360.
    static LiveRunLayoutModel::Constants layoutConstants() {
        return LiveRunLayoutModel::Constants{.minTreeWidth = 340, .minInspectorWidth = 360};
    }

    struct Options {
        LiveRunFixtureConfiguration fixture;
        bool uiTesting = true;
        std::optional<QString> forcedLayout; // the layout mode the test forces
        AppSettings *settings = nullptr;
        LiveRunTreeExpansionStore *expansionStore = nullptr;
        std::shared_ptr<DevToolsClock> clock; // none: the system clock
    };

    LiveRunTreeUITestHarnessModel(QuenlarkClient *quenlark, QString runId, std::function<void()> onClose,
                                  Options options, QObject *parent = nullptr);
    ~LiveRunTreeUITestHarnessModel() override;

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void confirmRewind(int frameNo);
    Q_INVOKABLE void dismissRewind();
    Q_INVOKABLE void dismissWarning();
    void requestRewindAt(std::int64_t frameNo);
    void inspectNode(std::int64_t nodeId);
    void applyDefaultSelection();

    DevToolsStore *store() const { return m_store.get(); }
    LastLogPerNodeStore *lastLogStore() const { return m_lastLogStore.get(); }
    const std::shared_ptr<LiveRunFixtureDevToolsProvider> &provider() const { return m_provider; }
    const std::optional<std::string> &rewindWarning() const { return m_rewindWarning; }
    const std::optional<std::int64_t> &pendingRewindFrameNo() const { return m_pendingRewindFrameNo; }
    bool showRewindConfirmation() const { return m_showRewindConfirmation; }
    RunStatus headerStatus() const;

    bool isHarness() const { return true; }
    QObject *header() const { return m_header; }
    QObject *scrubber() const { return m_scrubber; }
    QObject *layout() const { return m_layout; }
    QObject *tree() const { return m_tree; }
    QObject *inspector() const { return m_inspector; }
    bool isHistorical() const { return m_store->mode().historical; }
    QString rewindWarningText() const { return QString::fromStdString(m_rewindWarning.value_or("")); }
    int pendingRewindFrameNoValue() const { return m_pendingRewindFrameNo ? int(*m_pendingRewindFrameNo) : -1; }

signals:
    void changed();

private:
    void storeChanged();
    void updateHeader();
    QCoro::Task<> rewindTo(std::int64_t frameNo);

    QString m_runId;
    std::function<void()> m_onClose;
    std::shared_ptr<DevToolsClock> m_clock;
    std::shared_ptr<LiveRunFixtureDevToolsProvider> m_provider;
    std::shared_ptr<UITestFixtureChatStreamProvider> m_fixtureLogs;
    std::shared_ptr<DevToolsStore> m_store;
    std::shared_ptr<LastLogPerNodeStore> m_lastLogStore;
    std::unique_ptr<LiveRunTreeExpansionStore> m_ownExpansionStore;
    DevToolsClock::TimePoint m_startedAt;

    LiveRunHeaderModel *m_header = nullptr;
    FrameScrubberViewModel *m_scrubber = nullptr;
    LiveRunLayoutModel *m_layout = nullptr;
    LiveRunTreeViewModel *m_tree = nullptr;
    NodeInspectorViewModel *m_inspector = nullptr;

    bool m_showRewindConfirmation = false;
    std::optional<std::int64_t> m_pendingRewindFrameNo;
    std::optional<std::string> m_rewindWarning;
    LiveRunLayoutMode m_layoutMode = LiveRunLayoutMode::wide;
    std::int64_t m_seenSeq = 0;
    bool m_seenCanRewind = false;
};

} // namespace Quenlark
