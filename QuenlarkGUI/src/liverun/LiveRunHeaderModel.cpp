/*
 * Turns the state of a run into what the live run header shows. Values from the dev-tools store
 * are copied into a plain inputs struct, and evaluate() combines them with one clock reading to
 * classify the engine and viewers heartbeats. The text getters work from those stored inputs and
 * that reading, so they move only when new inputs or a tick arrive. Three signals split the
 * updates: one for inputs, one for anything that depends on time, and one for the menu, which is
 * built from the callbacks that are set.
 */
#include "liverun/LiveRunHeaderModel.h"

#include "liverun/ElapsedTimeFormatter.h"
#include "runkit/RunPresentation.h"

#include <QVariantMap>

#include <algorithm>

namespace Quenlark {

namespace {

// Drops the fraction of a millisecond, since duration_cast truncates.
std::int64_t msSinceEpoch(DevToolsClock::TimePoint time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

} // namespace

// Overwrites only the fields that come from the store. The run's status, its start and end times
// and the version are left alone, so a caller can apply a store to a copy of its present inputs.
void LiveRunHeaderInputs::applyStore(const DevToolsStore &store) {
    lastEventAt = store.lastEventAt();
    lastSeq = store.seq();
    connectionState = store.connectionState();
    staleSince = store.staleSince();
    const auto &view = store.runStateView();
    // Without a view, or with a view that gives no interval, the engine is expected to beat every
    // 1000 ms.
    heartbeatMs = view && view->engineHeartbeatMs ? *view->engineHeartbeatMs : 1000;
    viewersLastEventAt =
        view ? RunStateView::heartbeatDate(view->viewersHeartbeatAtMs, view->viewersHeartbeatAtISO8601) : std::nullopt;
    viewersHeartbeatMs = view ? view->viewersHeartbeatMs : std::nullopt;
    runStateLabel = view ? std::optional(view->stateLabel()) : std::nullopt;
    // Cleared first, so a reason left from an earlier view does not survive when the view is gone.
    // A blocked reason wins over an unhealthy one.
    runStateReason = std::nullopt;
    if (view) {
        runStateReason = RunStateView::blockedLabel(view->blocked);
        if (!runStateReason)
            runStateReason = RunStateView::blockedLabel(view->unhealthy);
    }
}

// Without settings nothing is connected. The closing evaluate() fills in the time and both
// heartbeat states before any getter is read.
LiveRunHeaderModel::LiveRunHeaderModel(std::shared_ptr<DevToolsClock> clock, AppSettings *settings, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : DevToolsClock::system()), m_settings(settings) {
    if (settings)
        connect(settings, &AppSettings::reduceMotionChanged, this, &LiveRunHeaderModel::reduceMotionChanged);
    evaluate();
}

// An action is listed only when its callback is set, except Refresh, which is always there. With
// resume, cancel and a version set, the list is Refresh, Resume Run, separator, Cancel Run,
// separator, version line. Cancel is the one entry marked destructive.
std::vector<LiveRunHeaderMenuEntry> LiveRunHeaderModel::menuEntries(const LiveRunHeaderActions &actions,
                                                                    const std::optional<std::string> &quenlarkVersion) {
    using Kind = LiveRunHeaderMenuEntry::Kind;
    std::vector<LiveRunHeaderMenuEntry> entries;
    const LiveRunHeaderMenuEntry separator{Kind::separator, {}, {}, false};
    entries.push_back({Kind::action, QStringLiteral("refresh"), QStringLiteral("Refresh"), false});
    // The ids given here must match the ones triggerMenuEntry compares, or choosing the entry does
    // nothing.
    const auto add = [&](const std::function<void()> &action, const char *id, const char *title) {
        if (action)
            entries.push_back({Kind::action, QString::fromLatin1(id), QString::fromLatin1(title), false});
    };
    add(actions.onClearHistory, "clearHistory", "Clear History");
    add(actions.onResume, "resume", "Resume Run");
    add(actions.onRewind, "rewind", "Rewind");
    add(actions.onHijack, "hijack", "Hijack");
    add(actions.onOpenLogs, "openLogs", "Open Logs");
    entries.push_back(separator);
    if (actions.onCancel)
        entries.push_back({Kind::action, QStringLiteral("cancel"), QStringLiteral("Cancel Run"), true});
    if (quenlarkVersion) {
        entries.push_back(separator);
        entries.push_back(
            {Kind::versionLine, {}, QStringLiteral("Quenlark ") + QString::fromStdString(*quenlarkVersion), false});
    }
    return entries;
}

// Staleness decides first: while staleSince is empty there is no badge, even for a disconnected
// state. A streaming connection has none either.
std::optional<ConnectionBadge> LiveRunHeaderModel::connectionBadge(const DevToolsConnectionState &state,
                                                                   const std::optional<TimePoint> &staleSince) {
    if (!staleSince)
        return std::nullopt;
    using Kind = DevToolsConnectionState::Kind;
    switch (state.kind) {
    case Kind::error:
        return ConnectionBadge{QStringLiteral("wifi.exclamationmark"), QStringLiteral("Connection unstable")};
    case Kind::disconnected: return ConnectionBadge{QStringLiteral("wifi.slash"), QStringLiteral("Offline")};
    case Kind::connecting:
        return ConnectionBadge{QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Reconnecting")};
    case Kind::streaming: break;
    }
    return std::nullopt;
}

// Equal inputs return early, without a new clock reading or a signal, so repeated store updates
// cost the view nothing.
void LiveRunHeaderModel::setInputs(const LiveRunHeaderInputs &inputs) {
    if (m_inputs == inputs)
        return;
    // Must be worked out before m_inputs is overwritten, when both versions are still at hand. The
    // version is the only input the menu depends on.
    const bool versionChanged = m_inputs.quenlarkVersion != inputs.quenlarkVersion;
    m_inputs = inputs;
    // Runs before the signals, so that a handler reading a getter sees states that match the new
    // inputs. It also moves the time, which is why clockChanged follows.
    evaluate();
    emit changed();
    emit clockChanged();
    if (versionChanged)
        emit menuChanged();
}

// Signals on every call, because std::function objects cannot be compared for equality.
void LiveRunHeaderModel::setActions(LiveRunHeaderActions actions) {
    m_actions = std::move(actions);
    emit menuChanged();
}

void LiveRunHeaderModel::followStore(DevToolsStore *store) {
    // Drops the link to the former store first; otherwise its changes would still trigger updates
    // here, and following the same store twice would run each update twice.
    disconnect(m_storeConnection);
    m_store = store;
    // With no store to follow, the inputs keep the last values they had.
    if (!store)
        return;
    const auto update = [this] {
        if (!m_store)
            return;
        // Starts from the present inputs so that fields the store does not supply are carried
        // over.
        LiveRunHeaderInputs next = m_inputs;
        next.applyStore(*m_store);
        setInputs(next);
    };
    m_storeConnection = connect(store, &DevToolsStore::changed, this, update);
    // Applies the store's present state at once instead of waiting for its next change.
    update();
}

QString LiveRunHeaderModel::statusLabel() const { return runStatusLabel(m_inputs.status); }

QString LiveRunHeaderModel::statusColorName() const { return runStatusMenuPillColorName(m_inputs.status); }

// An ended run is measured to its end time and so stands still; a running one is measured to the
// last clock reading. Started at 12:00:00 and last evaluated at 12:01:05, it covers 65 seconds.
QString LiveRunHeaderModel::elapsedText() const {
    if (!m_inputs.startedAt)
        return QStringLiteral("--:--");
    return ElapsedTimeFormatter::since(*m_inputs.startedAt, m_inputs.endedAt ? *m_inputs.endedAt : m_now);
}

qint64 LiveRunHeaderModel::nowMs() const { return msSinceEpoch(m_now); }

// Returns -1 when no event has arrived, as a plain integer has no empty value.
qint64 LiveRunHeaderModel::lastEventAtMs() const {
    return m_inputs.lastEventAt ? msSinceEpoch(*m_inputs.lastEventAt) : -1;
}

// Uses the same reading the state was classified with, so the label and the state cannot disagree
// about the age of the event.
QString LiveRunHeaderModel::engineLabel() const {
    return engineHeartbeatLabel(m_now, m_inputs.lastEventAt, m_engineState);
}

QString LiveRunHeaderModel::engineTooltip() const {
    return engineHeartbeatTooltip(m_inputs.lastEventAt, m_inputs.heartbeatMs, m_inputs.lastSeq);
}

QString LiveRunHeaderModel::viewersLabel() const {
    return viewersHeartbeatLabel(m_now, m_inputs.viewersLastEventAt, m_viewersState);
}

QString LiveRunHeaderModel::viewersTooltip() const {
    return viewersHeartbeatTooltip(m_inputs.viewersLastEventAt, viewersIntervalMs(), m_viewersState);
}

// Parity of whole seconds gives the phase: second 10 is in, second 11 is out. With reduced motion
// it stays false.
bool LiveRunHeaderModel::viewersBreathIn() const {
    // The viewers dot breathes once every two seconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_now.time_since_epoch()).count();
    return seconds % 2 == 0 && !reduceMotion();
}

QString LiveRunHeaderModel::badgeSymbol() const {
    const auto badge = connectionBadge(m_inputs.connectionState, m_inputs.staleSince);
    return badge ? badge->symbol : QString();
}

QString LiveRunHeaderModel::badgeText() const {
    const auto badge = connectionBadge(m_inputs.connectionState, m_inputs.staleSince);
    return badge ? badge->text : QString();
}

// Flattens the entries into maps that QML can read by key. The list is rebuilt on each call, so it
// reflects the present callbacks and version.
QVariantList LiveRunHeaderModel::menuEntryList() const {
    QVariantList list;
    for (const auto &entry : menuEntries(m_actions, m_inputs.quenlarkVersion)) {
        const char *kind = entry.kind == LiveRunHeaderMenuEntry::Kind::action      ? "action"
                           : entry.kind == LiveRunHeaderMenuEntry::Kind::separator ? "separator"
                                                                                   : "version";
        list.append(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                                {QStringLiteral("entryId"), entry.id},
                                {QStringLiteral("title"), entry.title},
                                {QStringLiteral("destructive"), entry.destructive}});
    }
    return list;
}

// Moves time forward with the inputs unchanged, so only the time-dependent signal is sent.
void LiveRunHeaderModel::tick() {
    evaluate();
    emit clockChanged();
}

// An id that matches no entry is ignored, which covers the separators and the version line with
// their empty ids.
void LiveRunHeaderModel::triggerMenuEntry(const QString &id) {
    if (id == QLatin1String("refresh"))
        run(m_actions.onRefresh);
    else if (id == QLatin1String("clearHistory"))
        run(m_actions.onClearHistory);
    else if (id == QLatin1String("resume"))
        run(m_actions.onResume);
    else if (id == QLatin1String("rewind"))
        run(m_actions.onRewind);
    else if (id == QLatin1String("hijack"))
        run(m_actions.onHijack);
    else if (id == QLatin1String("openLogs"))
        run(m_actions.onOpenLogs);
    else if (id == QLatin1String("cancel"))
        run(m_actions.onCancel);
}

// Takes one clock reading for both heartbeats, so they are judged at the same instant. The engine
// interval is passed as it is, while the viewers interval is raised to at least 1: 0 becomes 1 and
// 500 stays 500.
void LiveRunHeaderModel::evaluate() {
    m_now = m_clock->now();
    m_engineState = HeartbeatState::classify(m_now, m_inputs.lastEventAt, m_inputs.heartbeatMs, m_logSink);
    // The viewers dot never takes the degenerate-interval branch.
    m_viewersState = HeartbeatState::classify(m_now, m_inputs.viewersLastEventAt,
                                              std::max<std::int64_t>(viewersIntervalMs(), 1), m_logSink);
}

} // namespace Quenlark
