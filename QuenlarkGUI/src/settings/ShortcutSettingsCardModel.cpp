#include "settings/ShortcutSettingsCardModel.h"

#include "commands/KeyboardShortcutSettings.h"
#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "commands/ShortcutText.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace Quenlark {

ShortcutSettingsCardModel::FileOpener ShortcutSettingsCardModel::desktopOpener() {
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

ShortcutSettingsCardModel::ShortcutSettingsCardModel(KeyboardShortcutSettings &settings, FileOpener opener,
                                                     QObject *parent)
    : QAbstractListModel(parent), m_settings(settings), m_opener(std::move(opener)) {
    for (const ShortcutAction action : ShortcutActions::allCases())
        m_rows.push_back(rowFor(action));
    m_settings.logConflicts();
    connect(&m_settings, &KeyboardShortcutSettings::revisionChanged, this, &ShortcutSettingsCardModel::refresh);
}

ShortcutSettingsCardModel::Row ShortcutSettingsCardModel::rowFor(ShortcutAction action) const {
    return {action, m_settings.shortcut(action), m_settings.isManagedByFile(action)};
}

int ShortcutSettingsCardModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

ShortcutAction ShortcutSettingsCardModel::actionAt(int row) const { return m_rows.at(row).action; }

QVariant ShortcutSettingsCardModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case ActionIdRole: return QString::fromUtf8(shortcutActionId(row.action));
    case Qt::DisplayRole:
    case TitleRole: return QString::fromUtf8(shortcutActionTitle(row.action));
    case BindingTextRole:
        return QString::fromStdString(isNumberedAction(row.action) ? numberedShortcutText(row.shortcut)
                                                                   : shortcutText(row.shortcut));
    case ShortcutJsonRole: return QString::fromStdString(row.shortcut.toJsonText());
    case ManagedByFileRole: return row.managedByFile;
    case AllowsModifierlessRole:
        return row.action == ShortcutAction::linearNavigationPrefix || row.action == ShortcutAction::tmuxPrefix;
    case NumberedRole: return isNumberedAction(row.action);
    case IsLastRole: return index.row() == rowCount() - 1;
    default: return {};
    }
}

QHash<int, QByteArray> ShortcutSettingsCardModel::roleNames() const {
    return {{ActionIdRole, "actionId"},           {TitleRole, "title"},
            {BindingTextRole, "bindingText"},     {ShortcutJsonRole, "shortcutJson"},
            {ManagedByFileRole, "managedByFile"}, {AllowsModifierlessRole, "allowsModifierless"},
            {NumberedRole, "numbered"},           {IsLastRole, "isLast"}};
}

void ShortcutSettingsCardModel::save(int row, const QString &shortcutJson) {
    if (row < 0 || row >= rowCount())
        return;
    const auto shortcut = StoredShortcut::fromJsonText(shortcutJson.toStdString());
    if (!shortcut)
        return;
    // Saving announces the change; the rows follow it (a binding the file
    // holds is not stored, and the row shows the file's again).
    m_settings.save(*shortcut, m_rows[row].action);
    refresh();
}

void ShortcutSettingsCardModel::reset(int row) {
    if (row < 0 || row >= rowCount())
        return;
    m_settings.reset(m_rows[row].action);
}

void ShortcutSettingsCardModel::refresh() {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        Row fresh = rowFor(m_rows[i].action);
        if (fresh.shortcut == m_rows[i].shortcut && fresh.managedByFile == m_rows[i].managedByFile)
            continue;
        m_rows[i] = std::move(fresh);
        const QModelIndex changed = index(static_cast<int>(i));
        emit dataChanged(changed, changed);
    }
    m_settings.logConflicts();
}

QString ShortcutSettingsCardModel::settingsFilePath() const {
    if (const KeyboardShortcutSettingsFileStore *store = m_settings.fileStore())
        return store->settingsFilePath();
    return KeyboardShortcutSettingsFileStore::defaultSettingsFilePath();
}

void ShortcutSettingsCardModel::openSettingsFile() {
    const QString path = settingsFilePath();
    if (const KeyboardShortcutSettingsFileStore *store = m_settings.fileStore())
        store->ensureSettingsDirectory();
    else
        QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path)) {
        // Written whole or not at all; a failure still opens (nothing, then).
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(settingsFileTemplate, sizeof settingsFileTemplate - 1);
            file.commit();
        }
    }
    if (m_opener)
        m_opener(QUrl::fromLocalFile(path));
}

} // namespace Quenlark
