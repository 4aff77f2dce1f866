#include "liverun/FrameScrubberViewModel.h"

#include <algorithm>
#include <cmath>

namespace Quenlark {

FrameScrubberViewModel::FrameScrubberViewModel(DevToolsStore *store, RewindRequest onRequestRewind, bool uiTesting,
                                               std::unique_ptr<FrameScrubDebouncer> debouncer, QObject *parent)
    : QObject(parent), m_store(store), m_onRequestRewind(std::move(onRequestRewind)), m_uiTesting(uiTesting),
      m_debouncer(debouncer ? std::move(debouncer) : std::make_unique<FrameScrubDebouncer>(50)) {
    if (store)
        connect(store, &DevToolsStore::changed, this, &FrameScrubberViewModel::storeChanged);
    m_state = readState();
    m_announcedTicks = tickPositions();
    m_announceTimer.setSingleShot(true);
    m_announceTimer.setTimerType(Qt::PreciseTimer);
    m_sinceAnnounce.start();
    connect(&m_announceTimer, &QTimer::timeout, this, &FrameScrubberViewModel::announce);
}

FrameScrubberViewModel::~FrameScrubberViewModel() { m_debouncer->cancel(); }

std::vector<std::int64_t> FrameScrubberViewModel::tickFrames(std::int64_t a) {
    if (a <= 1)
        return {0, a};
    std::vector<std::int64_t> frames{0, a / 4, a / 2, (3 * a) / 4, a};
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

QString FrameScrubberViewModel::historicalBannerText(const LiveRunDevToolsMode &mode, std::int64_t latestFrameNo,
                                                     std::int64_t runningCount) {
    if (!mode.historical)
        return {};
    QString text = QStringLiteral("Viewing frame %1 of %2 (historical).").arg(mode.frameNo).arg(latestFrameNo);
    if (runningCount == 1)
        text += QStringLiteral(" 1 task running at this frame.");
    else if (runningCount > 1)
        text += QStringLiteral(" %1 tasks running at this frame.").arg(runningCount);
    return text;
}

bool FrameScrubberViewModel::retryOffered(const std::optional<DevToolsClientError> &scrubError,
                                          const std::optional<DevToolsClientError> &rewindError,
                                          const LiveRunDevToolsMode &mode) {
    const auto &shown = rewindError ? rewindError : scrubError;
    if (!shown || !rewindError || !mode.historical)
        return false;
    using Case = DevToolsClientError::Case;
    const Case kind = shown->kind();
    return kind == Case::network || kind == Case::busy || kind == Case::rateLimited;
}

QString FrameScrubberViewModel::label() const {
    return QStringLiteral("frame %1 / %2").arg(sliderFrameNo()).arg(m_state.latest);
}

QString FrameScrubberViewModel::accessibleValue() const {
    return QStringLiteral("frame %1 of %2").arg(sliderFrameNo()).arg(m_state.latest);
}

QVariantList FrameScrubberViewModel::tickPositions() const {
    const std::int64_t end = m_state.latest >= 2 ? m_state.latest : 1;
    QVariantList positions;
    for (const std::int64_t frame : tickFrames(m_state.latest))
        positions.append(end < 1 ? 0.0 : static_cast<double>(frame) / static_cast<double>(end));
    return positions;
}

QString FrameScrubberViewModel::errorMessage() const {
    const auto &error = shownError();
    return error ? QString::fromStdString(error->userMessage()) : QString();
}

QString FrameScrubberViewModel::errorHint() const {
    const auto &error = shownError();
    const auto hint = error ? error->recoveryHint() : std::nullopt;
    return hint ? QString::fromStdString(*hint) : QString();
}

FrameScrubberViewModel::State FrameScrubberViewModel::readState() {
    State state;
    if (!m_store)
        return state;
    state.latest = m_store->latestFrameNo();
    state.mode = m_store->mode();
    state.displayed = state.mode.historical ? state.mode.frameNo : state.latest;
    state.canRewind = m_store->canRewind();
    state.scrubError = m_store->scrubError();
    state.rewindError = m_store->rewindError();
    if (state.mode.historical) {
        // The running set is read once per shown tree (a scrub's snapshot),
        // never on a delta (which a historical frame does not show anyway).
        const DevToolsNode *shown = m_store->tree().get();
        if (!m_countedTree || *m_countedTree != shown) {
            m_countedTree = shown;
            // Kept apart from m_state, which storeChanged compares the new
            // state against: a change of count alone is a change.
            m_countedRunning = m_store->runningNodeCount();
            ++m_runningReads;
        }
        state.runningCount = m_countedRunning;
    } else {
        m_countedTree.reset();
    }
    return state;
}

void FrameScrubberViewModel::storeChanged() {
    const std::int64_t displayedBefore = m_state.displayed;
    State next = readState();
    const bool differs = !(next == m_state);
    // A live run's next frame: only the latest (and the displayed) frame moved.
    State moved = m_state;
    moved.latest = next.latest;
    moved.displayed = next.displayed;
    const bool liveMove = differs && !next.mode.historical && moved == next;
    m_state = std::move(next);
    if (liveMove) {
        // The thumb is on the displayed frame at once (so keys step from
        // it), and nothing is asked for; the views hear of it with the frame.
        if (!m_isEditing)
            m_sliderFrameNo = static_cast<double>(m_state.displayed);
        // At most once per frame (16 ms), counted from the last announcement
        // so that a steady stream is announced at a steady frame rate.
        if (!m_announceTimer.isActive())
            m_announceTimer.start(std::max<qint64>(0, 16 - m_sinceAnnounce.elapsed()));
        return;
    }
    if (differs)
        announce();
    // The thumb follows the displayed frame, except during a drag.
    if (m_state.displayed != displayedBefore && !m_isEditing)
        setSlider(static_cast<double>(m_state.displayed));
}

void FrameScrubberViewModel::announce() {
    m_announceTimer.stop();
    m_sinceAnnounce.restart();
    emit changed();
    QVariantList ticks = tickPositions();
    if (ticks != m_announcedTicks) {
        m_announcedTicks = std::move(ticks);
        emit ticksChanged();
    }
}

void FrameScrubberViewModel::appear() {
    m_state = readState();
    m_sliderFrameNo = -1; // so the next line announces the thumb
    setSlider(static_cast<double>(m_state.displayed));
}

void FrameScrubberViewModel::disappear() { m_debouncer->cancel(); }

void FrameScrubberViewModel::setSlider(double value) {
    if (m_sliderFrameNo == value)
        return;
    m_sliderFrameNo = value;
    announce();
    // Every change that lands off the displayed frame asks for it.
    if (sliderFrameNo() != m_state.displayed)
        requestScrub(sliderFrameNo());
}

void FrameScrubberViewModel::setSliderValue(double value) {
    // Whole frames only (the slider steps by one).
    setSlider(std::clamp(std::trunc(value), 0.0, sliderMaximum()));
}

void FrameScrubberViewModel::setEditing(bool editing) {
    if (m_isEditing == editing)
        return;
    m_isEditing = editing;
    announce();
    // The end of an edit always asks, even for the displayed frame.
    if (!editing)
        requestScrub(sliderFrameNo());
}

bool FrameScrubberViewModel::handleKey(int key) {
    std::int64_t next = 0;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        next = sliderFrameNo() + (key == Qt::Key_Left ? -1 : 1);
        next = std::min(std::max<std::int64_t>(next, 0), m_state.latest);
        break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = m_state.latest; break;
    default: return false;
    }
    // Moving the thumb may ask for the frame too; the debouncer keeps one.
    setSlider(static_cast<double>(next));
    requestScrub(next);
    return true;
}

void FrameScrubberViewModel::requestScrub(std::int64_t frameNo) {
    if (!m_store || m_store->latestFrameNo() < 2)
        return;
    QPointer<DevToolsStore> store = m_store;
    m_debouncer->schedule(frameNo, [store](std::int64_t frame) {
        if (store)
            (void)store->scrub(frame);
    });
}

void FrameScrubberViewModel::requestRewind(std::int64_t frameNo) {
    if (m_onRequestRewind) {
        m_onRequestRewind(frameNo);
        return;
    }
    if (m_store)
        (void)m_store->rewind(frameNo, true);
}

void FrameScrubberViewModel::rewindShownFrame() {
    if (showsRewind())
        requestRewind(m_state.mode.frameNo);
}

void FrameScrubberViewModel::retry() {
    if (showsRetry())
        requestRewind(m_state.mode.frameNo);
}

void FrameScrubberViewModel::dismissError() {
    if (!m_store)
        return;
    m_store->clearScrubError();
    m_store->clearRewindError();
}

void FrameScrubberViewModel::returnToLive() {
    if (m_store)
        m_store->returnToLive();
}

void FrameScrubberViewModel::scrubHistoricalForTest() {
    if (m_uiTesting)
        requestScrub(std::max<std::int64_t>(m_state.latest - 1, 0));
}

} // namespace Quenlark
