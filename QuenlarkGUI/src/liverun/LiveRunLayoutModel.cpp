/*
 * Turns the width given to the live run screen into a layout mode and pane widths, and decides
 * when the inspector card is up. Widths and divider drags go through the static arithmetic of
 * paneWidths and draggedFraction, while the mode, the selection and the card's flag meet in
 * showsInspectorSheet. Before appear() a new width or selection is recorded and signalled but
 * leaves the mode and the card's flag alone; afterwards it also brings them up to date.
 */
#include "liverun/LiveRunLayoutModel.h"

#include <algorithm>
#include <cmath>

namespace Quenlark {

QString liveRunLayoutModeText(LiveRunLayoutMode mode) {
    return mode == LiveRunLayoutMode::wide ? QStringLiteral("wide") : QStringLiteral("narrow");
}

LiveRunLayoutModel::LiveRunLayoutModel(AppSettings *settings, bool uiTesting, Constants constants, QObject *parent)
    : QObject(parent), m_settings(settings), m_uiTesting(uiTesting), m_constants(constants) {
    if (settings) {
        // With settings, dragDivider emits nothing itself, so the new fraction reaches the view
        // through this connection.
        connect(settings, &AppSettings::valueChanged, this, [this](const QString &key) {
            if (key == QLatin1String(fractionKey))
                emit geometryChanged();
        });
        connect(settings, &AppSettings::reduceMotionChanged, this, &LiveRunLayoutModel::reduceMotionChanged);
    }
}

std::optional<LiveRunLayoutMode> LiveRunLayoutModel::forcedMode(bool uiTesting, const std::optional<QString> &value) {
    if (!uiTesting || !value)
        return std::nullopt;
    const QString lowered = value->toLower();
    if (lowered == QLatin1String("wide"))
        return LiveRunLayoutMode::wide;
    if (lowered == QLatin1String("narrow"))
        return LiveRunLayoutMode::narrow;
    return std::nullopt;
}

LiveRunLayoutMode LiveRunLayoutModel::resolveMode(double width) const {
    if (const auto forced = forcedMode(m_uiTesting, m_forcedValue))
        return *forced;
    return width >= m_constants.modeBreakpoint ? LiveRunLayoutMode::wide : LiveRunLayoutMode::narrow;
}

namespace {

// The narrowest each pane may be: the layout's minimum, or its host's where that is more.
struct LiveRunPaneMinimums {
    double tree;
    double inspector;
};

LiveRunPaneMinimums liveRunPaneMinimums(const LiveRunLayoutModel::Constants &constants) {
    return {std::max(constants.minPaneWidth, constants.minTreeWidth),
            std::max(constants.minPaneWidth, constants.minInspectorWidth)};
}

} // namespace

LiveRunLayoutModel::PaneWidths LiveRunLayoutModel::paneWidths(double width, double fraction,
                                                              const Constants &constants) {
    const auto [mt, mi] = liveRunPaneMinimums(constants);
    const double d = constants.dividerWidth;
    // A width too small for both minimums is raised to their sum, so the row can be wider than the
    // space given. With the default constants a width of 500 gives 646, and both panes get 320.
    const double e = std::isnan(width) ? mt + mi + d : std::max(width, mt + mi + d);
    const double lowest = mi / e;
    const double highest = (e - mt - d) / e;
    double f = fraction;
    // Written as a negation so that a NaN fraction also falls to the lowest share.
    if (!(f > lowest))
        f = lowest;
    if (highest < f)
        f = highest;
    // With the defaults, width 1000 and fraction 0.46 give an inspector of 460 and a tree of 534.
    const double inspector = e * f;
    const double tree = std::max(e - inspector - d, mt);
    return {inspector, tree, e};
}

double LiveRunLayoutModel::draggedFraction(double width, double startFraction, double dx, const Constants &constants) {
    const auto [mt, mi] = liveRunPaneMinimums(constants);
    const double d = constants.dividerWidth;
    const double e = std::isnan(width) ? mt + mi + d : std::max(width, mt + mi + d);
    // Moving right narrows the inspector: at width 1000 from 0.46, a dx of 100 leaves 360 and
    // returns 0.36, while 200 stops at 320 and returns 0.32.
    double inspector = e * startFraction - dx;
    if (inspector <= mi)
        inspector = mi;
    inspector = std::min(inspector, e - mt - d);
    return inspector / e;
}

double LiveRunLayoutModel::inspectorFraction() const {
    if (!m_settings)
        return m_memoryFraction.value_or(defaultFraction);
    const QVariant stored = m_settings->value(QString::fromLatin1(fractionKey));
    bool ok = false;
    const double value = stored.toDouble(&ok);
    // The value's range is not checked here, since paneWidths clamps it.
    return stored.isValid() && ok && std::isfinite(value) ? value : defaultFraction;
}

void LiveRunLayoutModel::setWidth(double width) {
    // NaN never equals itself, so without the second test a repeated NaN would signal each time.
    if (m_width == width || (std::isnan(m_width) && std::isnan(width)))
        return;
    m_width = width;
    emit geometryChanged();
    // A change of the width (not the first value) applies the mode again.
    if (m_appeared)
        applyMode(resolveMode(width));
}

void LiveRunLayoutModel::setHasSelection(bool hasSelection) {
    if (m_hasSelection == hasSelection)
        return;
    m_hasSelection = hasSelection;
    emit hasSelectionChanged();
    if (m_appeared)
        syncInspectorSheet();
    // Needed even after the sync, whose setter returns early when the flag is unchanged although
    // the selection has changed.
    updateSheetShown();
}

void LiveRunLayoutModel::setInspectorSheetPresented(bool presented) {
    if (m_inspectorSheetPresented == presented)
        return;
    m_inspectorSheetPresented = presented;
    emit inspectorSheetPresentedChanged();
    updateSheetShown();
}

bool LiveRunLayoutModel::showsInspectorSheet() const {
    return m_inspectorSheetPresented && m_mode == LiveRunLayoutMode::narrow && m_hasSelection;
}

void LiveRunLayoutModel::appear() {
    if (m_appeared)
        return;
    m_appeared = true;
    applyMode(resolveMode(m_width));
}

void LiveRunLayoutModel::dragDivider(double dx) {
    // dx counts from the start of the drag, so the first fraction is kept; adding to the current
    // one would turn moves of 10 and 20 into 30.
    const double start = m_dragStartFraction.value_or(inspectorFraction());
    if (!m_dragStartFraction)
        m_dragStartFraction = start;
    const double fraction = draggedFraction(m_width, start, dx, m_constants);
    if (m_settings) {
        m_settings->setValue(QString::fromLatin1(fractionKey), fraction);
    } else {
        m_memoryFraction = fraction;
        emit geometryChanged();
    }
}

// Without this the next drag would start from the old drag's fraction.
void LiveRunLayoutModel::endDrag() { m_dragStartFraction.reset(); }

void LiveRunLayoutModel::dismissInspectorSheet() { setInspectorSheetPresented(false); }

void LiveRunLayoutModel::applyMode(LiveRunLayoutMode mode) {
    if (m_mode != mode) {
        m_mode = mode;
        emit modeChanged();
        if (m_onModeChange)
            m_onModeChange(mode);
    }
    // Runs even when the mode is unchanged, so a new narrow width presents a dismissed card again
    // while a node is selected.
    syncInspectorSheet();
    updateSheetShown();
}

void LiveRunLayoutModel::syncInspectorSheet() {
    setInspectorSheetPresented(m_mode == LiveRunLayoutMode::narrow && m_hasSelection);
}

// m_sheetShown holds the last announced answer, so several input changes with the same result
// signal nothing.
void LiveRunLayoutModel::updateSheetShown() {
    const bool shown = showsInspectorSheet();
    if (shown == m_sheetShown)
        return;
    m_sheetShown = shown;
    emit sheetShownChanged();
}

} // namespace Quenlark
