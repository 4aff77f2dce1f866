#pragma once
// The application's one fixed dark palette, as C++ values for code that
// paints outside QML (the syntax highlighter, icons). The QML `Theme`
// singleton holds the same members; a test keeps the two equal.

#include <QColor>
#include <QString>

#include <utility>
#include <vector>

namespace Quenlark {

struct ThemePalette {
    QColor base, surface1, surface2, accent, success, warning, danger, info, border, shadow, sidebarBackground,
        rowHover, rowSelected, pillFill, pillBorder, pillActive, panelBackground, bubbleAssistant, bubbleUser,
        bubbleSystem, inputBackground, textPrimary, textSecondary, textTertiary, diffAddedBackground, diffAddedText,
        diffRemovedBackground, diffRemovedText, diffHunkBackground, diffHunkText, diffLineNumber, diffHeaderBackground,
        diffHeaderText, syntaxKeyword, syntaxString, syntaxFunction, syntaxComment, syntaxNumber, syntaxType,
        syntaxProperty, syntaxPunctuation, syntaxHeading, textOnFill, menuDanger, requiredMark, sheetError,
        lockedNotice;

    // Built once on first use, then shared.
    static const ThemePalette &shared();
    // Every member by name, in declaration order.
    std::vector<std::pair<QString, QColor>> members() const;
};

} // namespace Quenlark
