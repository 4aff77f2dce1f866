/*
 * Feeds the footer strip from a list of items that recompute rebuilds when the bindings, the focus
 * or the developer-tools setting change. Each rebuild takes a key map from the shortcut settings,
 * fills a new list and compares it with the one held, so views get single-row updates while the
 * row count stays the same and a model reset when it differs. The help text comes out of the same
 * pass but has its own signal. Whether the footer shows is not stored here: it is read from the
 * settings, and only the notification passes through.
 */
#include "commands/ShortcutCheatSheetFooterModel.h"

#include "commands/KeyboardShortcutSettings.h"
#include "foundation/AppSettings.h"
#include "foundation/SoftAssert.h"

#include <array>

namespace Quenlark {

namespace {

// Indexed by the numeric value of ShortcutAction, so the order must follow the enum. The array is
// sized by shortcutActionCount: a label left out does not stop the build, it shifts the later ones
// and leaves the last empty.
constexpr std::array<std::string_view, shortcutActionCount> footerLabels{
    "Launcher",       "Commands",
    "Ask AI",         "Terminal",
    "Reopen",         "Close",
    "Next Workspace", "Prev Workspace",
    "Workspace 1-9",  "Debug",
    "Sidebar",        "Split Right",
    "Split Down",     "Focus Left",
    "Focus Right",    "Focus Up",
    "Focus Down",     "Zoom",
    "Next Pane",      "Prev Pane",
    "Pane 1-9",       "Rename Workspace",
    "Rename Pane",    "Unread",
    "Flash",          "Notifications",
    "Full Screen",    "Address",
    "Browser Back",   "Browser Forward",
    "Browser Reload", "Find",
    "Find Next",      "Find Previous",
    "Hide Find",      "Selection Find",
    "Browser",        "Search",
    "Refresh",        "Cancel",
    "All Shortcuts",  "Navigation Prefix",
    "Tmux Prefix",
};

} // namespace

std::string_view shortcutFooterLabel(ShortcutAction action) { return footerLabels[static_cast<std::size_t>(action)]; }

ShortcutCheatSheetFooterModel::ShortcutCheatSheetFooterModel(KeyboardShortcutSettings &shortcuts, AppSettings &settings,
                                                             QObject *parent)
    : QAbstractListModel(parent), m_shortcuts(shortcuts), m_settings(settings) {
    connect(&shortcuts, &KeyboardShortcutSettings::revisionChanged, this, &ShortcutCheatSheetFooterModel::recompute);
    connect(&settings, &AppSettings::valueChanged, this, [this](const QString &key) {
        // Developer tools add or remove a row, so the list is rebuilt; the footer setting touches
        // no row and needs only the signal.
        if (key == QLatin1String(SettingsKey::developerToolsEnabled))
            recompute();
        else if (key == QLatin1String(SettingsKey::shortcutCheatSheetFooterEnabled))
            emit visibleChanged();
    });
    // The first fill takes the reset branch, since m_items is still empty.
    recompute();
}

bool ShortcutCheatSheetFooterModel::visible() const { return m_settings.shortcutCheatSheetFooterEnabled(); }

void ShortcutCheatSheetFooterModel::setFocus(ShortcutFocus focus) {
    if (focus == m_focus)
        return;
    m_focus = focus;
    recompute();
}

void ShortcutCheatSheetFooterModel::recompute() {
    const bool developerTools = m_settings.developerToolsEnabled();
    const ShortcutKeyMap keys = m_shortcuts.keyMap();
    m_shortcuts.logConflicts();
    std::vector<Item> items;
    for (ShortcutAction action : ShortcutActions::allCases()) {
        // The only conditional row, and so the only reason for the row count to change between two
        // runs.
        if (action == ShortcutAction::toggleDeveloperDebug && !developerTools)
            continue;
        items.push_back({action, QString::fromUtf8(shortcutFooterLabel(action)),
                         QString::fromStdString(keys.text(action, m_focus))});
    }
    const QString help = QStringLiteral("Open shortcut cheat sheet (") +
                         QString::fromStdString(keys.text(ShortcutAction::showShortcutCheatSheet, m_focus)) +
                         QStringLiteral(")");

    // Equal counts mean the same actions in the same order, so row i can be compared with its old
    // self. Rebinding one action then signals only the rows whose key text changed.
    if (items.size() == m_items.size()) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!(items[i] == m_items[i])) {
                // Stored before the signal, because views read the new value back through data()
                // while handling it.
                m_items[i] = items[i];
                const QModelIndex at = index(static_cast<int>(i));
                emit dataChanged(at, at);
            }
        }
    } else {
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
    }
    if (help != m_openHelpText) {
        m_openHelpText = help;
        emit contentChanged();
    }
}

int ShortcutCheatSheetFooterModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant ShortcutCheatSheetFooterModel::data(const QModelIndex &index, int role) const {
    // Guards the cast below, where a negative row would turn into a huge index.
    QL_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid), return {});
    const Item &item = m_items[static_cast<std::size_t>(index.row())];
    const QString id = QString::fromUtf8(shortcutActionId(item.action));
    switch (role) {
    case ActionIdRole: return id;
    case LabelRole: return item.label;
    case ShortcutRole: return item.shortcut;
    case ObjectNameRole: return QStringLiteral("shortcutFooter.item.") + id;
    default: return {};
    }
}

QHash<int, QByteArray> ShortcutCheatSheetFooterModel::roleNames() const {
    return {{ActionIdRole, "actionId"},
            {LabelRole, "label"},
            {ShortcutRole, "shortcut"},
            {ObjectNameRole, "itemObjectName"}};
}

void ShortcutCheatSheetFooterModel::openCheatSheet() { emit openCheatSheetRequested(); }

} // namespace Quenlark
