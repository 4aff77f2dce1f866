#pragma once
// LiveRunLayoutModel: the two-pane arrangement of the live run screen, the
// node tree and the node inspector, by the width it is given. Wide (at and
// above the breakpoint): side by side, with a draggable divider whose
// position is stored across launches as the inspector's share of the width
// (one key for every live run screen). Narrow: the tree alone and, while a
// node is selected, the inspector as a card over a dimmer. The model knows
// nothing of runs: its host says whether a node is selected, may set the
// card's flag, and is told when the mode changes.
//
// Main thread only. The fraction is read from the settings at each use.

#include "foundation/AppSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace Quenlark {

enum class LiveRunLayoutMode { wide, narrow };

QString liveRunLayoutModeText(LiveRunLayoutMode mode);

class LiveRunLayoutModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The layout's model is built by its host")
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY geometryChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection WRITE setHasSelection NOTIFY hasSelectionChanged)
    Q_PROPERTY(bool inspectorSheetPresented READ inspectorSheetPresented WRITE setInspectorSheetPresented NOTIFY
                   inspectorSheetPresentedChanged)
    Q_PROPERTY(QString mode READ modeText NOTIFY modeChanged)
    Q_PROPERTY(QString evaluatedMode READ evaluatedModeText NOTIFY geometryChanged)
    Q_PROPERTY(double inspectorWidth READ inspectorWidth NOTIFY geometryChanged)
    Q_PROPERTY(double treeWidth READ treeWidth NOTIFY geometryChanged)
    Q_PROPERTY(double rowWidth READ rowWidth NOTIFY geometryChanged)
    Q_PROPERTY(double dividerWidth READ dividerWidth CONSTANT)
    Q_PROPERTY(bool showsInspectorSheet READ showsInspectorSheet NOTIFY sheetShownChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    static constexpr char fractionKey[] = "liverun.layout.inspectorFraction";
    static constexpr double defaultFraction = 0.46;
    static constexpr char forceModeVariable[] = "QUENLARK_GUI_UITEST_FORCE_LIVERUN_LAYOUT";

    struct Constants {
        double modeBreakpoint = 800;
        double minPaneWidth = 320;
        double dividerWidth = 6;
        // The host's own minimum width of each pane, where it wants more
        // than minPaneWidth (0: minPaneWidth alone).
        double minTreeWidth = 0;
        double minInspectorWidth = 0;
    };
    struct PaneWidths {
        double inspector = 0;
        double tree = 0;
        double row = 0; // the width the row is laid out for (at least both panes and the divider)
    };

    // `uiTesting` (decided by the composition root) lets the forced mode
    // value choose the mode. No settings: the fraction lives in memory.
    explicit LiveRunLayoutModel(AppSettings *settings, bool uiTesting, Constants constants, QObject *parent = nullptr);
    LiveRunLayoutModel(AppSettings *settings, bool uiTesting, QObject *parent = nullptr)
        : LiveRunLayoutModel(settings, uiTesting, Constants{}, parent) {}

    // The value of forceModeVariable the composition root read; none forces nothing.
    void setForcedModeValue(std::optional<QString> value) { m_forcedValue = std::move(value); }

    // Told each time the mode state changes.
    void setOnModeChange(std::function<void(LiveRunLayoutMode)> callback) { m_onModeChange = std::move(callback); }

    // The forced mode: in UI-test mode, "wide" or "narrow" (compared whole,
    // lower-cased); anything else, or UI-test mode off, forces nothing.
    static std::optional<LiveRunLayoutMode> forcedMode(bool uiTesting, const std::optional<QString> &value);
    // The mode at a width: the forced one, else wide from the breakpoint on
    // (a width that is not a number is narrow).
    LiveRunLayoutMode resolveMode(double width) const;
    static PaneWidths paneWidths(double width, double fraction, const Constants &constants);
    // The fraction a drag of `dx` points from `startFraction` stores.
    static double draggedFraction(double width, double startFraction, double dx, const Constants &constants);

    double width() const { return m_width; }
    void setWidth(double width);
    bool hasSelection() const { return m_hasSelection; }
    void setHasSelection(bool hasSelection);
    bool inspectorSheetPresented() const { return m_inspectorSheetPresented; }
    void setInspectorSheetPresented(bool presented);
    LiveRunLayoutMode modeState() const { return m_mode; }
    QString modeText() const { return liveRunLayoutModeText(m_mode); }
    LiveRunLayoutMode evaluatedMode() const { return resolveMode(m_width); }
    QString evaluatedModeText() const { return liveRunLayoutModeText(evaluatedMode()); }
    double inspectorFraction() const;
    double inspectorWidth() const { return currentPaneWidths().inspector; }
    double treeWidth() const { return currentPaneWidths().tree; }
    double rowWidth() const { return currentPaneWidths().row; }
    double dividerWidth() const { return m_constants.dividerWidth; }
    bool showsInspectorSheet() const;
    bool reduceMotion() const { return m_settings && m_settings->reduceMotion(); }

    // The first appearance: applies the mode of the current width.
    Q_INVOKABLE void appear();
    // One change of a divider drag, `dx` points since the drag began.
    Q_INVOKABLE void dragDivider(double dx);
    Q_INVOKABLE void endDrag();
    // A tap on the dimmer: hides the card, keeps the selection.
    Q_INVOKABLE void dismissInspectorSheet();

signals:
    void geometryChanged();
    void hasSelectionChanged();
    void inspectorSheetPresentedChanged();
    void modeChanged();
    void sheetShownChanged();
    void reduceMotionChanged();

private:
    PaneWidths currentPaneWidths() const { return paneWidths(m_width, inspectorFraction(), m_constants); }
    void applyMode(LiveRunLayoutMode mode);
    void syncInspectorSheet();
    void updateSheetShown();

    QPointer<AppSettings> m_settings;
    bool m_uiTesting = false;
    std::optional<QString> m_forcedValue;
    Constants m_constants;
    std::function<void(LiveRunLayoutMode)> m_onModeChange;
    double m_width = 0;
    bool m_hasSelection = false;
    bool m_inspectorSheetPresented = false;
    bool m_appeared = false;
    bool m_sheetShown = false;
    LiveRunLayoutMode m_mode = LiveRunLayoutMode::wide;
    std::optional<double> m_dragStartFraction;
    std::optional<double> m_memoryFraction; // without settings
};

} // namespace Quenlark
