#pragma once
// FrameScrubberViewModel: the frame scrubber below the live run header. A
// slider over the frames 0 to the run's latest frame asks the run's store to
// show that frame's snapshot, through a 50 ms FrameScrubDebouncer so a drag
// fetches at most one frame per interval (always the newest position); the
// thumb follows the displayed frame except during a drag. It also words the
// historical banner (with the running tasks of the shown frame, counted once
// per shown frame, never per delta), the error banner of a failed scrub or
// rewind (the rewind's first) with its retry rule, and hands a rewind to the
// host's confirmation. It never sets the store's mode itself. A live run
// moves its latest frame with every delta: those moves are announced at most
// once per frame (16 ms), everything else at once; the values read are
// always current.
//
// Main thread only. The store is held weakly: a store gone leaves an idle
// scrubber.

#include "devtools/DevToolsStore.h"
#include "liverun/FrameScrubDebouncer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Quenlark {

class FrameScrubberViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The scrubber's model is built by its host")
    Q_PROPERTY(qint64 latestFrameNo READ latestFrameNo NOTIFY changed)
    Q_PROPERTY(qint64 displayedFrameNo READ displayedFrameNo NOTIFY changed)
    Q_PROPERTY(qint64 sliderFrameNo READ sliderFrameNo NOTIFY changed)
    Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY changed)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY changed)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY changed)
    Q_PROPERTY(QVariantList tickPositions READ tickPositions NOTIFY ticksChanged)
    Q_PROPERTY(bool isHistorical READ isHistorical NOTIFY changed)
    Q_PROPERTY(QString historicalBannerText READ historicalBannerText NOTIFY changed)
    Q_PROPERTY(qint64 runningCount READ runningCount NOTIFY changed)
    Q_PROPERTY(bool showsRewind READ showsRewind NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString errorHint READ errorHint NOTIFY changed)
    Q_PROPERTY(bool showsRetry READ showsRetry NOTIFY changed)
    Q_PROPERTY(bool showsTestHook READ showsTestHook CONSTANT)

public:
    using RewindRequest = std::function<void(std::int64_t frameNo)>;

    // `onRequestRewind` opens the host's confirmation; without one a rewind
    // goes to the store at once (confirmed). `uiTesting` (decided by the
    // composition root) shows the test hook. No debouncer: 50 ms on a QTimer.
    FrameScrubberViewModel(DevToolsStore *store, RewindRequest onRequestRewind, bool uiTesting,
                           std::unique_ptr<FrameScrubDebouncer> debouncer = nullptr, QObject *parent = nullptr);
    ~FrameScrubberViewModel() override;

    // Frames that get a tick: 0, a/4, a/2, 3a/4 and a (distinct, ascending)
    // for a latest frame a above 1, else 0 and a.
    static std::vector<std::int64_t> tickFrames(std::int64_t latestFrameNo);
    // "Viewing frame f of a (historical)." and the running tasks of the
    // frame; empty in live mode.
    static QString historicalBannerText(const LiveRunDevToolsMode &mode, std::int64_t latestFrameNo,
                                        std::int64_t runningCount);
    // Retry is offered for a network, busy or rate-limited rewind failure
    // while a historical frame is on screen.
    static bool retryOffered(const std::optional<DevToolsClientError> &scrubError,
                             const std::optional<DevToolsClientError> &rewindError, const LiveRunDevToolsMode &mode);

    std::int64_t latestFrameNo() const { return m_state.latest; }
    std::int64_t displayedFrameNo() const { return m_state.displayed; }
    std::int64_t sliderFrameNo() const { return static_cast<std::int64_t>(m_sliderFrameNo); }
    double sliderMaximum() const { return static_cast<double>(std::max<std::int64_t>(m_state.latest, 1)); }
    bool sliderEnabled() const { return m_state.latest >= 2; }
    bool isEditing() const { return m_isEditing; }
    QString label() const;
    QString accessibleValue() const;
    QVariantList tickPositions() const;
    bool isHistorical() const { return m_state.mode.historical; }
    QString historicalBannerText() const {
        return historicalBannerText(m_state.mode, m_state.latest, m_state.runningCount);
    }
    std::int64_t runningCount() const { return m_state.mode.historical ? m_state.runningCount : 0; }
    bool showsRewind() const { return m_state.canRewind && m_state.mode.historical; }
    bool hasError() const { return shownError().has_value(); }
    QString errorMessage() const;
    QString errorHint() const;
    bool showsRetry() const { return retryOffered(m_state.scrubError, m_state.rewindError, m_state.mode); }
    bool showsTestHook() const { return m_uiTesting; }
    const FrameScrubDebouncer &debouncer() const { return *m_debouncer; }
    // How many times the running set was read (once per shown tree).
    std::int64_t runningReads() const { return m_runningReads; }

    // The scrubber came on screen: the thumb goes to the displayed frame.
    Q_INVOKABLE void appear();
    // The scrubber left the screen: nothing more is delivered.
    Q_INVOKABLE void disappear();
    // A new slider value (drag, click or set by the view).
    Q_INVOKABLE void setSliderValue(double value);
    Q_INVOKABLE void setEditing(bool editing);
    // Left, Right, Home and End; false for any other key (it passes on).
    Q_INVOKABLE bool handleKey(int key);
    Q_INVOKABLE void rewindShownFrame();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void returnToLive();
    // The UI-test hook: a scrub of the frame before the latest.
    Q_INVOKABLE void scrubHistoricalForTest();

signals:
    void changed();
    // The tick positions differ from those last announced.
    void ticksChanged();

private:
    struct State {
        std::int64_t latest = 0;
        std::int64_t displayed = 0;
        LiveRunDevToolsMode mode;
        bool canRewind = false;
        std::int64_t runningCount = 0;
        std::optional<DevToolsClientError> scrubError;
        std::optional<DevToolsClientError> rewindError;
        friend bool operator==(const State &, const State &) = default;
    };

    void storeChanged();
    // Emits changed (and ticksChanged when the ticks moved) now.
    void announce();
    State readState();
    void setSlider(double value);
    void requestScrub(std::int64_t frameNo);
    void requestRewind(std::int64_t frameNo);
    const std::optional<DevToolsClientError> &shownError() const {
        return m_state.rewindError ? m_state.rewindError : m_state.scrubError;
    }

    QPointer<DevToolsStore> m_store;
    RewindRequest m_onRequestRewind;
    bool m_uiTesting = false;
    std::unique_ptr<FrameScrubDebouncer> m_debouncer;
    State m_state;
    double m_sliderFrameNo = 0;
    bool m_isEditing = false;
    // The shown tree whose running tasks were counted.
    std::optional<const DevToolsNode *> m_countedTree;
    std::int64_t m_countedRunning = 0;
    std::int64_t m_runningReads = 0;
    // A live frame's move waiting to be announced, and the ticks last announced.
    QTimer m_announceTimer;
    QElapsedTimer m_sinceAnnounce;
    QVariantList m_announcedTicks;
};

} // namespace Quenlark
