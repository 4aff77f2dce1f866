#pragma once
// ShortcutCheatSheetModel: the full shortcut cheat sheet of a window: every
// action with its label and the key that works where the focus was when the
// sheet opened (a terminal's keys differ, see ShortcutKeyMap), then Quit.
// The developer-debug toggle is listed only while developer tools are on,
// the chord prefixes only outside a terminal (no chord starts there). Rows
// follow every change of the bindings while the sheet is shown. Main thread.

#include "commands/ShortcutAction.h"
#include "commands/ShortcutKeyMap.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace Quenlark {

class AppSettings;
class KeyboardShortcutSettings;

class ShortcutCheatSheetModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the main window")
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    // "Keys while a terminal has focus" or "Keys outside a terminal".
    Q_PROPERTY(QString focusText READ focusText NOTIFY focusChanged)

public:
    enum Role { ActionIdRole = Qt::UserRole + 1, TitleRole, ShortcutRole, ObjectNameRole };

    ShortcutCheatSheetModel(KeyboardShortcutSettings &shortcuts, AppSettings &settings, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool visible() const { return m_visible; }
    ShortcutFocus focus() const { return m_focus; }
    QString focusText() const;

    // Shows the sheet with the keys of that focus.
    void open(ShortcutFocus focus);
    Q_INVOKABLE void close();

    struct Row {
        QString id; // the action id, or "quit"
        QString title;
        QString shortcut;
        friend bool operator==(const Row &, const Row &) = default;
    };
    const std::vector<Row> &rows() const { return m_rows; }

signals:
    void visibleChanged();
    void focusChanged();

private:
    void recompute();

    KeyboardShortcutSettings &m_shortcuts;
    AppSettings &m_settings;
    ShortcutFocus m_focus = ShortcutFocus::elsewhere;
    bool m_visible = false;
    std::vector<Row> m_rows;
};

} // namespace Quenlark
