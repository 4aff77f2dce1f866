#pragma once
// CommandPaletteViewModel: the state of the palette's view. It asks its
// provider for the entries of the current text, rebuilds them 80 ms after the
// last change of the text, keeps one row selected (or none, -1), and turns
// the keys of the view (arrows, Return, Tab, Escape) and row clicks into
// selection changes, completions, executions and dismissal. The host supplies
// the provider and the execute and dismiss handlers. Main thread.

#include "commands/CommandPaletteItems.h"

#include <QAbstractListModel>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace Quenlark {

// The entries shown, with the row texts and flags the view binds to.
class CommandPaletteItemModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        IconRole,
        SectionRole,
        ShortcutRole,
        EnabledRole,
        ShowsSectionHeaderRole,
        RowObjectNameRole,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows; rows whose ids stay in place are kept.
    void setItems(std::vector<CommandPaletteItem> items);
    const std::vector<CommandPaletteItem> &items() const { return m_items; }

private:
    std::vector<CommandPaletteItem> m_items;
};

// "commandPalette.item." + the id with blanks, "/" and ":" as "-".
QString paletteRowObjectName(const std::string &itemId);
// The Ask-AI entry of the empty state.
CommandPaletteItem emptyStateAskItem(const std::string &searchText);

class CommandPaletteViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the main window")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(QAbstractListModel *items READ itemModel CONSTANT)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    Q_PROPERTY(QString modeLabel READ modeLabel NOTIFY queryChanged)
    Q_PROPERTY(QString prefixText READ prefixText NOTIFY queryChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY queryChanged)
    Q_PROPERTY(bool isInline READ isInline CONSTANT)

public:
    using ItemsProvider = std::function<std::vector<CommandPaletteItem>(const std::string &query)>;
    using ExecuteHandler = std::function<void(const CommandPaletteItem &item, const QString &query)>;

    explicit CommandPaletteViewModel(bool isInline = false, QObject *parent = nullptr);

    void setItemsProvider(ItemsProvider provider) { m_provider = std::move(provider); }
    void setExecuteHandler(ExecuteHandler handler) { m_execute = std::move(handler); }
    void setDismissHandler(std::function<void()> handler) { m_dismiss = std::move(handler); }

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    int selectedIndex() const { return m_selectedIndex; }
    QAbstractListModel *itemModel() { return &m_model; }
    const std::vector<CommandPaletteItem> &items() const { return m_model.items(); }
    int itemCount() const { return static_cast<int>(m_model.items().size()); }
    QString modeLabel() const;
    QString prefixText() const;
    QString searchText() const;
    bool isInline() const { return m_isInline; }
    const CommandPaletteItem *selectedItem() const;
    bool hasPendingRefresh() const { return m_debounce.isActive(); }

    // The host's text changed (a new opening with a seed text).
    Q_INVOKABLE void setInitialQuery(const QString &query);
    // The host asks for a rebuild for the same text; the selection stays where it can.
    Q_INVOKABLE void itemsRevisionChanged();
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

    // Keys; each returns whether the key was consumed.
    Q_INVOKABLE bool escape();
    Q_INVOKABLE bool moveDown();
    Q_INVOKABLE bool moveUp();
    // Up, Down, Page Up, Page Down, Home and End as every list moves
    // (controls/KeyboardList.h); returns whether `key` was one of them.
    Q_INVOKABLE bool moveSelection(int key, int modifiers = 0);
    Q_INVOKABLE bool activate();
    Q_INVOKABLE bool complete();
    Q_INVOKABLE void clickRow(int index);
    Q_INVOKABLE void askFromEmptyState();

signals:
    void queryChanged();
    void selectedIndexChanged();
    void itemsChanged();
    // For QML hosts: the palette asks to be closed.
    void dismissRequested();

private:
    void flushPendingRefresh();
    void refreshItems(const QString &text, bool resetSelection);
    void setSelectedIndex(int index);
    void execute(const CommandPaletteItem &item);

    bool m_isInline;
    QString m_query;
    int m_selectedIndex = 0;
    CommandPaletteItemModel m_model;
    QTimer m_debounce;
    QString m_pendingText;
    ItemsProvider m_provider;
    ExecuteHandler m_execute;
    std::function<void()> m_dismiss;
};

} // namespace Quenlark
