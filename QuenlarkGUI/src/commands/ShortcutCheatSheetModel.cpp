/*
 * Builds the rows of the full cheat sheet, but only when it opens and while it is shown. Opening
 * records the focus, rebuilds the rows for it and then turns the sheet visible; closing only hides
 * it and leaves the old rows in place. A rebuild walks the actions in order, skips those that do
 * not apply, appends Quit and then updates changed rows singly or resets the model.
 */
#include "commands/ShortcutCheatSheetModel.h"

#include "commands/KeyboardShortcutSettings.h"
#include "foundation/AppSettings.h"
#include "foundation/CategoryLogger.h"
#include "foundation/SoftAssert.h"

namespace Quenlark {

ShortcutCheatSheetModel::ShortcutCheatSheetModel(KeyboardShortcutSettings &shortcuts, AppSettings &settings,
                                                 QObject *parent)
    : QAbstractListModel(parent), m_shortcuts(shortcuts), m_settings(settings) {
    // Changes that arrive while the sheet is hidden are dropped without loss, since open() always
    // rebuilds.
    connect(&shortcuts, &KeyboardShortcutSettings::revisionChanged, this, [this] {
        if (m_visible)
            recompute();
    });
    connect(&settings, &AppSettings::developerToolsEnabledChanged, this, [this] {
        if (m_visible)
            recompute();
    });
}

QString ShortcutCheatSheetModel::focusText() const {
    return m_focus == ShortcutFocus::terminal ? QStringLiteral("Keys while a terminal has focus")
                                              : QStringLiteral("Keys outside a terminal");
}

void ShortcutCheatSheetModel::open(ShortcutFocus focus) {
    // Set before recompute, which takes the key texts for m_focus. Opening a sheet that is already
    // shown with another focus switches its keys in place.
    if (focus != m_focus) {
        m_focus = focus;
        emit focusChanged();
    }
    // Comes before visibleChanged, so whoever reacts to that signal finds current rows.
    recompute();
    if (!m_visible) {
        m_visible = true;
        emit visibleChanged();
        CategoryLogger::ui().log(LogLevel::debug, "Shortcut cheat sheet shown",
                                 LogMetadata{{"focus", m_focus == ShortcutFocus::terminal ? "terminal" : "elsewhere"}});
    }
}

void ShortcutCheatSheetModel::close() {
    if (!m_visible)
        return;
    m_visible = false;
    emit visibleChanged();
    CategoryLogger::ui().log(LogLevel::debug, "Shortcut cheat sheet closed");
}

void ShortcutCheatSheetModel::recompute() {
    const ShortcutKeyMap keys = m_shortcuts.keyMap();
    m_shortcuts.logConflicts();
    const bool developerTools = m_settings.developerToolsEnabled();
    std::vector<Row> rows;
    for (ShortcutAction action : ShortcutActions::allCases()) {
        if (action == ShortcutAction::toggleDeveloperDebug && !developerTools)
            continue;
        // The row count therefore depends on the focus as well as on developer tools.
        if (isChordPrefixAction(action) && m_focus == ShortcutFocus::terminal)
            continue;
        rows.push_back({QString::fromUtf8(shortcutActionId(action)), QString::fromUtf8(shortcutActionTitle(action)),
                        QString::fromStdString(keys.text(action, m_focus))});
    }
    // Quit is no ShortcutAction, so the loop cannot yield it; it is added by hand and stays the
    // last row.
    rows.push_back({QString::fromLatin1(quitShortcutId), QStringLiteral("Quit Quenlark"),
                    QString::fromStdString(keys.quitText(m_focus))});

    // Rows are compared whole, id included, so the result is right even where equal counts hold
    // different actions.
    if (rows.size() == m_rows.size()) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!(rows[i] == m_rows[i])) {
                m_rows[i] = rows[i];
                const QModelIndex at = index(static_cast<int>(i));
                emit dataChanged(at, at);
            }
        }
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ShortcutCheatSheetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ShortcutCheatSheetModel::data(const QModelIndex &index, int role) const {
    QL_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid), return {});
    const Row &row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ActionIdRole: return row.id;
    case TitleRole: return row.title;
    case ShortcutRole: return row.shortcut;
    // The Quit row, for example, becomes "shortcutCheatSheet.row.quit".
    case ObjectNameRole: return QStringLiteral("shortcutCheatSheet.row.") + row.id;
    default: return {};
    }
}

QHash<int, QByteArray> ShortcutCheatSheetModel::roleNames() const {
    return {{ActionIdRole, "actionId"},
            {TitleRole, "title"},
            {ShortcutRole, "shortcut"},
            {ObjectNameRole, "rowObjectName"}};
}

} // namespace Quenlark
