/*
 * Keeps the palette's text, its list of entries and the selected row in step. A change of text
 * starts a timer, and when it fires refreshItems asks the provider for entries, hands them to the
 * item model and settles the selection. Arrow, Return and Tab handling first runs a rebuild that
 * is still waiting, so it works on entries for the current text. Chosen entries leave through the
 * execute handler together with the text as typed.
 */
#include "palette/CommandPaletteViewModel.h"

#include "commands/ShortcutKeyMap.h"
#include "controls/KeyboardList.h"

#include "foundation/SoftAssert.h"

namespace Quenlark {

// The list is flat: only the invalid root index has rows, and an entry has no children.
int CommandPaletteItemModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant CommandPaletteItemModel::data(const QModelIndex &index, int role) const {
    // The index must be valid and top-level, since its row subscripts m_items without a further
    // range check.
    QL_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid), return {});
    const auto row = static_cast<std::size_t>(index.row());
    const CommandPaletteItem &item = m_items[row];
    switch (role) {
    case ItemIdRole: return QString::fromStdString(item.id);
    case TitleRole: return QString::fromStdString(item.title);
    case SubtitleRole: return QString::fromStdString(item.subtitle);
    case IconRole: return QString::fromStdString(item.icon);
    case SectionRole: return QString::fromStdString(item.section);
    case ShortcutRole: return item.shortcut ? QString::fromStdString(*item.shortcut) : QString();
    case EnabledRole: return item.isEnabled;
    // A row shows the header when it is the first or its section differs from the row above:
    // sections AI, AI, Files give true, false, true. Entries of one section must therefore be
    // adjacent to share a header.
    case ShowsSectionHeaderRole: return row == 0 || m_items[row - 1].section != item.section;
    case RowObjectNameRole: return paletteRowObjectName(item.id);
    default: return {};
    }
}

QHash<int, QByteArray> CommandPaletteItemModel::roleNames() const {
    return {{ItemIdRole, "itemId"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {IconRole, "icon"},
            {SectionRole, "section"},
            {ShortcutRole, "shortcut"},
            {EnabledRole, "enabled"},
            {ShowsSectionHeaderRole, "showsSectionHeader"},
            {RowObjectNameRole, "rowObjectName"}};
}

void CommandPaletteItemModel::setItems(std::vector<CommandPaletteItem> items) {
    // An equal list causes no reset, so views keep their delegates and position.
    if (items == m_items)
        return;
    // Typing changes most of the list: a reset is the honest signal here.
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

QString paletteRowObjectName(const std::string &itemId) {
    QString id = QString::fromStdString(itemId);
    // For example "file:src/my notes" becomes "file-src-my-notes". Different ids can end up with
    // the same name, as "a:b" and "a/b" do.
    for (QChar &c : id) {
        if (c.isSpace() || c == u'/' || c == u':')
            c = u'-';
    }
    return QStringLiteral("commandPalette.item.") + id;
}

CommandPaletteItem emptyStateAskItem(const std::string &searchText) {
    CommandPaletteItem item;
    item.id = "commandPalette.empty.ask";
    item.title = "Ask AI";
    item.subtitle = searchText;
    item.icon = "sparkles";
    item.section = "AI";
    item.keywords = {searchText};
    // The default key map is built once, on the first call, and reused afterwards.
    static const ShortcutKeyMap defaults = ShortcutKeyMap::defaults();
    item.shortcut = defaults.text(ShortcutAction::commandPaletteAskAI, ShortcutFocus::elsewhere);
    item.action = CommandPaletteAction::withText(CommandPaletteAction::Kind::askAI, searchText);
    return item;
}

CommandPaletteViewModel::CommandPaletteViewModel(bool isInline, QObject *parent)
    : QObject(parent), m_isInline(isInline), m_model(this) {
    // Starting a running timer restarts it, so a burst of changes ends in one rebuild, 80 ms after
    // the last of them.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(80);
    connect(&m_debounce, &QTimer::timeout, this, [this] { refreshItems(m_pendingText, true); });
}

QString CommandPaletteViewModel::modeLabel() const {
    // The mode is parsed from the current text on each call, so the label can change before the
    // list does.
    switch (ParsedCommandPaletteQuery::parse(m_query.toStdString()).mode) {
    case CommandPaletteMode::openAnything: return QStringLiteral("Open Anything");
    case CommandPaletteMode::command: return QStringLiteral("Command Mode");
    case CommandPaletteMode::askAI: return QStringLiteral("Ask AI");
    case CommandPaletteMode::mentionFile: return QStringLiteral("Files");
    case CommandPaletteMode::slash: return QStringLiteral("Slash Commands");
    case CommandPaletteMode::workItem: return QStringLiteral("Work Items");
    }
    return QStringLiteral("Open Anything");
}

QString CommandPaletteViewModel::prefixText() const {
    const auto prefix = ParsedCommandPaletteQuery::parse(m_query.toStdString()).prefix;
    return prefix ? QString(QChar(*prefix)) : QString();
}

QString CommandPaletteViewModel::searchText() const {
    return QString::fromStdString(ParsedCommandPaletteQuery::parse(m_query.toStdString()).searchText);
}

// The pointer refers into the model's vector and is good only until the next setItems. The range
// check matters because the selection can be -1 or lie beyond the rows while a rebuild is waiting.
const CommandPaletteItem *CommandPaletteViewModel::selectedItem() const {
    if (m_selectedIndex < 0 || m_selectedIndex >= itemCount())
        return nullptr;
    return &items()[static_cast<std::size_t>(m_selectedIndex)];
}

void CommandPaletteViewModel::setSelectedIndex(int index) {
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged();
}

void CommandPaletteViewModel::setQuery(const QString &query) {
    // Setting the same text again neither signals nor restarts the timer.
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
    // The selection hint applies at once; the list follows after the pause.
    setSelectedIndex(newTabDefaultSelection(query.toStdString()));
    m_pendingText = query;
    m_debounce.start();
}

void CommandPaletteViewModel::setInitialQuery(const QString &query) {
    setQuery(query);
    // Called directly because setQuery does nothing for unchanged text, and a new opening needs
    // fresh entries and a reset selection at once.
    refreshItems(query, true);
}

void CommandPaletteViewModel::itemsRevisionChanged() { refreshItems(m_query, false); }

void CommandPaletteViewModel::appear() { refreshItems(m_query, true); }

// Drops a waiting rebuild; appear builds the list again from the current text, so nothing is lost.
void CommandPaletteViewModel::disappear() { m_debounce.stop(); }

// Keys act on the text as typed: a rebuild still waiting for the pause runs first.
void CommandPaletteViewModel::flushPendingRefresh() {
    if (!m_debounce.isActive())
        return;
    m_debounce.stop();
    refreshItems(m_pendingText, true);
}

void CommandPaletteViewModel::refreshItems(const QString &text, bool resetSelection) {
    // Without a provider the list becomes empty.
    m_model.setItems(m_provider ? m_provider(text.toStdString()) : std::vector<CommandPaletteItem>{});
    emit itemsChanged();
    const int count = itemCount();
    const int hint = newTabDefaultSelection(text.toStdString());
    // The hint wins when the list is empty, when it asks for no selection, when a reset is
    // requested or when nothing was selected. Otherwise the row stays, clamped to the end: row 4
    // of a list that shrinks to 3 entries becomes row 2.
    if (count == 0 || hint == -1 || resetSelection || m_selectedIndex <= -1)
        setSelectedIndex(hint);
    else if (m_selectedIndex >= count)
        setSelectedIndex(count - 1);
}

bool CommandPaletteViewModel::escape() {
    // Both routes are served: the signal for QML hosts and the handler, when one is set.
    emit dismissRequested();
    if (m_dismiss)
        m_dismiss();
    return true;
}

bool CommandPaletteViewModel::moveDown() {
    flushPendingRefresh();
    // With no entries the key is reported as not consumed. With entries it counts as consumed even
    // if there is no target row and the selection stays.
    if (itemCount() == 0)
        return false;
    if (auto row = keyboardListTarget(m_selectedIndex, itemCount(), KeyboardListMove::next))
        setSelectedIndex(*row);
    return true;
}

bool CommandPaletteViewModel::moveUp() {
    flushPendingRefresh();
    if (itemCount() == 0)
        return false;
    if (auto row = keyboardListTarget(m_selectedIndex, itemCount(), KeyboardListMove::previous))
        setSelectedIndex(*row);
    return true;
}

bool CommandPaletteViewModel::moveSelection(int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    // The activating key is not a move and is refused here. The check comes before the flush, so
    // keys that move nothing do not force a rebuild.
    if (!move || *move == KeyboardListMove::activate)
        return false;
    flushPendingRefresh();
    if (auto row = keyboardListTarget(m_selectedIndex, itemCount(), *move))
        setSelectedIndex(*row);
    return true;
}

bool CommandPaletteViewModel::activate() {
    flushPendingRefresh();
    // A missing or disabled entry executes nothing, yet the key still counts as consumed.
    if (const CommandPaletteItem *item = selectedItem(); item && item->isEnabled)
        execute(*item);
    return true;
}

bool CommandPaletteViewModel::complete() {
    flushPendingRefresh();
    const CommandPaletteItem *item = selectedItem();
    if (!item)
        return true;
    using Kind = CommandPaletteAction::Kind;
    QString completed;
    // The completed text depends on the action: a slash command with text "deploy" becomes
    // "/deploy " and a workflow is replaced by its title and a space, ready for a prompt to
    // follow. File entries get "@" and their path text.
    switch (item->action.kind) {
    case Kind::askAI: completed = QStringLiteral("?"); break;
    case Kind::slashCommand: completed = QStringLiteral("/") + QString::fromStdString(item->action.text) + u' '; break;
    case Kind::runWorkflow: completed = QString::fromStdString(item->title) + u' '; break;
    case Kind::openFile: completed = QStringLiteral("@") + QString::fromStdString(item->action.text); break;
    default:
        if (ParsedCommandPaletteQuery::parse(m_query.toStdString()).mode == CommandPaletteMode::openAnything)
            completed = QStringLiteral(">") + QString::fromStdString(item->title).toLower();
        else
            completed = QString::fromStdString(item->title);
        break;
    }
    // This only arms the timer, so the entry read above stays valid until here and the list
    // follows later.
    setQuery(completed);
    return true;
}

void CommandPaletteViewModel::clickRow(int index) {
    if (index < 0 || index >= itemCount())
        return;
    setSelectedIndex(index);
    // The entry is copied so that it outlives a list replaced while the handler runs. A waiting
    // rebuild is not flushed here, because the click refers to the rows on screen.
    const CommandPaletteItem item = items()[static_cast<std::size_t>(index)];
    if (item.isEnabled)
        execute(item);
}

void CommandPaletteViewModel::askFromEmptyState() {
    // Uses the parsed search text rather than a row, so it works with an empty list; a query
    // without search text does nothing.
    const std::string search = searchText().toStdString();
    if (search.empty())
        return;
    execute(emptyStateAskItem(search));
}

void CommandPaletteViewModel::execute(const CommandPaletteItem &item) {
    if (m_execute)
        m_execute(item, m_query);
}

} // namespace Quenlark
