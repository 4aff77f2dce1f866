#pragma once
// ShortcutSettingsCardModel: the keyboard-shortcut card's rows, one per
// action in declaration order (all 43), each with its label, its effective
// binding (settings file, else the user's, else the default) in this
// platform's key names, whether the settings file binds it (then the row is
// read-only and notes "Managed in settings.json") and whether a key without
// modifiers may be recorded (the two chord prefixes). A recorded binding is
// saved at once; Reset drops the user's binding. Rows follow every change of
// the bindings (the settings' revision). "Open settings.json" creates the
// file from a 24-byte template when it is missing, never rewrites one, and
// hands it to the opener. Main thread.

#include "commands/ShortcutAction.h"
#include "commands/StoredShortcut.h"

#include <QAbstractListModel>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace Quenlark {

class KeyboardShortcutSettings;

class ShortcutSettingsCardModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the settings screen")
    Q_PROPERTY(int count READ rowCount CONSTANT)

public:
    // Opens a file with the user's application for it (QDesktopServices by default).
    using FileOpener = std::function<bool(const QUrl &)>;
    static FileOpener desktopOpener();

    enum Role {
        ActionIdRole = Qt::UserRole + 1,
        TitleRole,
        BindingTextRole,
        ShortcutJsonRole,
        ManagedByFileRole,
        AllowsModifierlessRole,
        NumberedRole,
        IsLastRole,
    };

    // The template written when settings.json is missing (24 bytes).
    static constexpr char settingsFileTemplate[] = "{\n  \"shortcuts\": {\n  }\n}";
    static constexpr char managedByFileNote[] = "Managed in settings.json";

    ShortcutSettingsCardModel(KeyboardShortcutSettings &settings, FileOpener opener, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ShortcutAction actionAt(int row) const;
    const StoredShortcut &shortcutAt(int row) const { return m_rows.at(row).shortcut; }

    // Saves a recorded binding (its JSON text) for the row's action.
    Q_INVOKABLE void save(int row, const QString &shortcutJson);
    Q_INVOKABLE void reset(int row);
    // Creates settings.json from the template when missing, then opens it.
    Q_INVOKABLE void openSettingsFile();
    QString settingsFilePath() const;

private:
    struct Row {
        ShortcutAction action;
        StoredShortcut shortcut;
        bool managedByFile = false;
    };
    Row rowFor(ShortcutAction action) const;
    void refresh();

    KeyboardShortcutSettings &m_settings;
    FileOpener m_opener;
    std::vector<Row> m_rows;
};

} // namespace Quenlark
