#pragma once
// ShortcutCheatSheetFooterModel: the cheat-sheet footer's strip: one item per
// action in declaration order (the developer-debug toggle only while developer
// tools are on), each with its footer label and the key that works where the
// window's focus is (a terminal's keys differ, see ShortcutKeyMap), in this
// platform's key names; recomputed on every change of the bindings, of the
// focus or of the settings it reads. `visible` follows the footer setting.
// Main thread.

#include "commands/ShortcutAction.h"
#include "commands/ShortcutKeyMap.h"

#include <QAbstractListModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace Quenlark {

class AppSettings;
class KeyboardShortcutSettings;

// The footer's short label of an action ("Launcher", "Pane 1-9", ...).
std::string_view shortcutFooterLabel(ShortcutAction action);

class ShortcutCheatSheetFooterModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the main window")
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(QString openHelpText READ openHelpText NOTIFY contentChanged)

public:
    enum Role { ActionIdRole = Qt::UserRole + 1, LabelRole, ShortcutRole, ObjectNameRole };

    ShortcutCheatSheetFooterModel(KeyboardShortcutSettings &shortcuts, AppSettings &settings,
                                  QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool visible() const;
    ShortcutFocus focus() const { return m_focus; }
    // The window's focus moved into or out of a terminal.
    void setFocus(ShortcutFocus focus);
    QString openHelpText() const { return m_openHelpText; }
    // The keyboard button: asks the host to show the full cheat sheet.
    Q_INVOKABLE void openCheatSheet();

    struct Item {
        ShortcutAction action;
        QString label;
        QString shortcut;
        friend bool operator==(const Item &, const Item &) = default;
    };
    const std::vector<Item> &items() const { return m_items; }

signals:
    void visibleChanged();
    void contentChanged();
    void openCheatSheetRequested();

private:
    void recompute();

    KeyboardShortcutSettings &m_shortcuts;
    AppSettings &m_settings;
    ShortcutFocus m_focus = ShortcutFocus::elsewhere;
    std::vector<Item> m_items;
    QString m_openHelpText;
};

} // namespace Quenlark
