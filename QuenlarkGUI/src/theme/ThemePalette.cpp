/*
 * Fills one palette from literal colours and hands out that single constant instance. Solid
 * colours are parsed from hex texts, while overlays are white, black or a palette colour at
 * partial opacity, so they tint whatever they are painted over. A second function lists the values
 * by name for code that needs to walk them. A new colour needs a declaration, an assignment in the
 * builder and a row in that list; the compiler reports neither of the last two when they are left
 * out.
 */
#include "theme/ThemePalette.h"

#include "theme/HexColor.h"

namespace Quenlark {

namespace {

// Opacity runs from 0 (clear) to 1 (solid); the cast is to the float type that QColor takes in Qt
// 6.
QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }
// Takes the colour by value, so the palette member passed in keeps its own alpha.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

// Order matters here: a member derived from another must come after it, because a QColor not yet
// assigned is invalid and would be copied as such.
ThemePalette build() {
    ThemePalette t;
    // The parser reports no errors: a mistyped text here would show up only as opaque black.
    t.base = colorFromHex(u"#0C0E16");
    t.surface1 = colorFromHex(u"#141826");
    t.surface2 = colorFromHex(u"#1A2030");
    t.accent = colorFromHex(u"#4C8DFF");
    t.success = colorFromHex(u"#34D399");
    t.warning = colorFromHex(u"#FBBF24");
    t.danger = colorFromHex(u"#F87171");
    t.info = colorFromHex(u"#60A5FA");
    t.border = white(0.08);
    t.shadow = black(0.25);
    // A copy, not a link: changing the base later in this function would not reach the sidebar.
    t.sidebarBackground = t.base;
    t.rowHover = white(0.04);
    // The accent #4C8DFF is red 76, green 141, blue 255; the selected row keeps these and gets
    // alpha 0.12.
    t.rowSelected = withOpacity(t.accent, 0.12);
    t.pillFill = white(0.06);
    t.pillBorder = white(0.10);
    t.pillActive = withOpacity(t.accent, 0.15);
    t.panelBackground = t.surface1;
    t.bubbleAssistant = white(0.05);
    t.bubbleUser = withOpacity(t.accent, 0.12);
    t.bubbleSystem = white(0.04);
    t.inputBackground = white(0.06);
    // The three text levels are the same white at falling opacity, so they take on some of the
    // background's hue.
    t.textPrimary = white(0.88);
    t.textSecondary = white(0.60);
    t.textTertiary = white(0.45);
    // Each changed line pairs a faint background with text in the same colour at full strength.
    t.diffAddedBackground = withOpacity(t.success, 0.10);
    t.diffAddedText = t.success;
    t.diffRemovedBackground = withOpacity(t.danger, 0.10);
    t.diffRemovedText = t.danger;
    t.diffHunkBackground = withOpacity(t.accent, 0.08);
    t.diffHunkText = withOpacity(t.accent, 0.70);
    t.diffLineNumber = white(0.25);
    t.diffHeaderBackground = white(0.06);
    t.diffHeaderText = white(0.80);
    t.syntaxKeyword = colorFromHex(u"#FF5370");
    t.syntaxString = colorFromHex(u"#C3E88D");
    t.syntaxFunction = colorFromHex(u"#82AAFF");
    t.syntaxComment = colorFromHex(u"#676E95");
    t.syntaxNumber = colorFromHex(u"#F78C6C");
    t.syntaxType = colorFromHex(u"#C792EA");
    t.syntaxProperty = colorFromHex(u"#FFCB6B");
    t.syntaxPunctuation = white(0.50);
    t.syntaxHeading = colorFromHex(u"#89DDFF");
    t.textOnFill = colorFromHex(u"#FFFFFF");
    t.menuDanger = colorFromHex(u"#FF6B6B");
    t.requiredMark = colorFromHex(u"#FF9500");
    t.sheetError = colorFromHex(u"#FF3B30");
    t.lockedNotice = colorFromHex(u"#FB923C");
    return t;
}

} // namespace

// The static local is initialised once even if several threads arrive together, and is constant
// afterwards, so the reference can be kept and read from any thread.
const ThemePalette &ThemePalette::shared() {
    static const ThemePalette palette = build();
    return palette;
}

// Returns copies in a new vector on each call. The names are written by hand and must match the
// members exactly, since a comparison by name relies on them.
std::vector<std::pair<QString, QColor>> ThemePalette::members() const {
    return {{"base", base},
            {"surface1", surface1},
            {"surface2", surface2},
            {"accent", accent},
            {"success", success},
            {"warning", warning},
            {"danger", danger},
            {"info", info},
            {"border", border},
            {"shadow", shadow},
            {"sidebarBackground", sidebarBackground},
            {"rowHover", rowHover},
            {"rowSelected", rowSelected},
            {"pillFill", pillFill},
            {"pillBorder", pillBorder},
            {"pillActive", pillActive},
            {"panelBackground", panelBackground},
            {"bubbleAssistant", bubbleAssistant},
            {"bubbleUser", bubbleUser},
            {"bubbleSystem", bubbleSystem},
            {"inputBackground", inputBackground},
            {"textPrimary", textPrimary},
            {"textSecondary", textSecondary},
            {"textTertiary", textTertiary},
            {"diffAddedBackground", diffAddedBackground},
            {"diffAddedText", diffAddedText},
            {"diffRemovedBackground", diffRemovedBackground},
            {"diffRemovedText", diffRemovedText},
            {"diffHunkBackground", diffHunkBackground},
            {"diffHunkText", diffHunkText},
            {"diffLineNumber", diffLineNumber},
            {"diffHeaderBackground", diffHeaderBackground},
            {"diffHeaderText", diffHeaderText},
            {"syntaxKeyword", syntaxKeyword},
            {"syntaxString", syntaxString},
            {"syntaxFunction", syntaxFunction},
            {"syntaxComment", syntaxComment},
            {"syntaxNumber", syntaxNumber},
            {"syntaxType", syntaxType},
            {"syntaxProperty", syntaxProperty},
            {"syntaxPunctuation", syntaxPunctuation},
            {"syntaxHeading", syntaxHeading},
            {"textOnFill", textOnFill},
            {"menuDanger", menuDanger},
            {"requiredMark", requiredMark},
            {"sheetError", sheetError},
            {"lockedNotice", lockedNotice}};
}

} // namespace Quenlark
