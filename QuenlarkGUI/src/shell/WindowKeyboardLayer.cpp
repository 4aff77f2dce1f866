#include "shell/WindowKeyboardLayer.h"

#include "commands/KeyboardShortcutController.h"
#include "commands/KeyboardShortcutSettings.h"
#include "commands/NavDestination.h"
#include "commands/ShortcutCheatSheetFooterModel.h"
#include "commands/ShortcutCheatSheetModel.h"
#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "palette/CommandPaletteController.h"
#include "palette/MarkdownFilePicker.h"
#include "shell/PaletteData.h"
#include "shell/WindowActions.h"
#include "terminal/TerminalSurfaceView.h"
#include "workspaces/NewTabPalette.h"
#include "workspaces/SessionStore.h"

#include "foundation/CategoryLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <functional>

namespace Quenlark {

namespace {

// The file entries offered for one text.
constexpr std::size_t paletteFileLimit = 80;

} // namespace

WindowKeyboardLayer::WindowKeyboardLayer(KeyboardShortcutSettings &shortcuts, AppSettings &settings,
                                         AppNotifications &notifications, QObject *parent)
    : QObject(parent), m_shortcuts(shortcuts), m_notifications(notifications), m_data(new PaletteData({}, this)),
      m_markdownPicker(new MarkdownFilePicker(this)) {
    CommandPaletteHost host;
    host.context = [this, &settings](const ParsedCommandPaletteQuery &query) {
        CommandPaletteContext context;
        addOpenTabs(context, query);
        context.workflows = m_data->workflows();
        context.prompts = m_data->prompts();
        context.issues = m_data->issues();
        context.tickets = m_data->tickets();
        context.landings = m_data->landings();
        // The files of the search text where the mode lists files.
        const bool filesSearched =
            query.mode == CommandPaletteMode::openAnything || query.mode == CommandPaletteMode::mentionFile;
        context.files =
            searchWorkspaceFiles(m_data->files(), filesSearched ? query.searchText : std::string(), paletteFileLimit);
        context.developerToolsEnabled = settings.developerToolsEnabled();
        context.shortcutText = [keys = m_shortcuts.keyMap(), focus = m_focus](ShortcutAction action) {
            return keys.text(action, focus);
        };
        if (m_actions)
            m_actions->fillPaletteContext(context, query);
        return context;
    };
    host.navigate = [this](const NavDestination &destination) { navigate(destination); };
    host.notify = [this](const QString &title, const QString &message, const QString &level) {
        m_notifications.show(title, message, level);
    };
    host.quit = [] { QCoreApplication::quit(); };
    host.quickLaunch = [this](const Workflow &workflow, const std::string &prompt) {
        if (m_actions)
            m_actions->startQuickLaunch(workflow, QString::fromStdString(prompt));
    };
    host.perform = [this](const CommandPaletteAction &action) {
        if (action.kind == CommandPaletteAction::Kind::openMarkdownFilePicker) {
            presentMarkdownFilePicker();
            return true;
        }
        if (!m_actions)
            return false;
        m_actions->performPaletteAction(action, {});
        return true;
    };
    host.performShortcut = [this](const KeyboardShortcutCommand &command) {
        return m_actions && m_actions->handleKeyboardShortcutCommand(command);
    };
    // "new " lists the new-tab entries; otherwise matching agents and the "New" command lead.
    host.arrange = [this](const std::string &text, std::vector<CommandPaletteItem> items) {
        return newTabPaletteOptions(text, items, m_data->agents());
    };
    m_palette = new CommandPaletteController(std::move(host), this);
    // Each opening asks for fresh engine data; a load that lands rebuilds the shown list.
    connect(m_palette, &CommandPaletteController::visibleChanged, this, [this] {
        CategoryLogger::ui().log(LogLevel::debug,
                                 m_palette->visible() ? "Command palette shown" : "Command palette closed");
        if (m_palette->visible()) {
            m_data->refresh(client());
        } else {
            followFocus();
            returnFocusSoon();
        }
    });
    connect(m_data, &PaletteData::changed, this, [this] {
        if (CommandPaletteViewModel *shown = m_palette->palette())
            shown->itemsRevisionChanged();
    });
    m_footer = new ShortcutCheatSheetFooterModel(shortcuts, settings, this);
    connect(m_footer, &ShortcutCheatSheetFooterModel::openCheatSheetRequested, this, [this] {
        m_palette->handleShortcutCommand(KeyboardShortcutCommand::shortcut(ShortcutAction::showShortcutCheatSheet));
    });

    m_cheatSheet = new ShortcutCheatSheetModel(shortcuts, settings, this);
    connect(m_cheatSheet, &ShortcutCheatSheetModel::visibleChanged, this, [this] {
        if (m_cheatSheet->visible())
            return;
        // The focus goes back where the sheet was opened from.
        if (QQuickItem *target = focusReturnTarget())
            target->forceActiveFocus(Qt::OtherFocusReason);
        followFocus();
        returnFocusSoon();
    });

    // Each key press reads the bindings in force (the context provider
    // reports conflicts once per press).
    m_keys = std::make_unique<KeyboardShortcutController>(
        KeyboardShortcutDispatcher([this](ShortcutAction action) { return m_shortcuts.shortcut(action); }));
}

WindowKeyboardLayer::~WindowKeyboardLayer() = default;

QuenlarkClient *WindowKeyboardLayer::client() const {
    return m_content ? qobject_cast<QuenlarkClient *>(m_content->property("client").value<QObject *>()) : nullptr;
}

void WindowKeyboardLayer::addOpenTabs(CommandPaletteContext &context, const ParsedCommandPaletteQuery &query) const {
    const auto *store = m_content
                            ? qobject_cast<const SessionStore *>(m_content->property("sessionStore").value<QObject *>())
                            : nullptr;
    if (!store)
        return;
    // The sidebar filters by the search text only where the palette lists tabs for it.
    const QString filter =
        query.mode == CommandPaletteMode::openAnything ? QString::fromStdString(query.searchText) : QString();
    for (const SidebarWorkspace &entry : store->sidebarWorkspaces(filter))
        context.sidebarTabs.push_back({entry.id.toStdString(),
                                       entry.kind == SidebarWorkspaceKind::run ? PaletteSidebarEntry::Kind::run
                                                                               : PaletteSidebarEntry::Kind::terminal,
                                       entry.title.toStdString(), entry.preview.toStdString()});
    for (const RunWorkspace &tab : store->runTabs())
        context.runTabs.push_back({tab.runId.toStdString(), tab.title.toStdString(), tab.preview.toStdString()});
}

QObject *WindowKeyboardLayer::markdownPickerObject() const { return m_markdownPicker; }

void WindowKeyboardLayer::presentMarkdownFilePicker() {
    const QString folder = m_content ? m_content->property("workspacePath").toString() : QString();
    m_markdownPicker->present(folder.isEmpty() ? QDir::homePath() : folder, [self = QPointer(this)](const QUrl &file) {
        // The chosen file opens in a markdown surface of the window.
        if (self && self->m_content &&
            !QMetaObject::invokeMethod(self->m_content, "openMarkdownFile", Q_ARG(QUrl, file)))
            CategoryLogger::ui().log(LogLevel::warning, "This window cannot open markdown files");
    });
}

QObject *WindowKeyboardLayer::paletteObject() const { return m_palette; }
QObject *WindowKeyboardLayer::footerObject() const { return m_footer; }
QObject *WindowKeyboardLayer::cheatSheetObject() const { return m_cheatSheet; }

namespace {

// An overlay of the window marks its container with this property: the
// palette, the cheat sheet, sheets and the window's confirmations.
constexpr char overlayMarker[] = "focusReturnsWhenClosed";

bool isOverlayContainer(const QQuickItem *item) {
    return item->property(overlayMarker).toBool() || item->inherits("QQuickOverlay");
}

// A loader that has the focus itself (the item in it that had the focus went,
// or is being built anew) takes no keys.
bool isEmptyHolder(const QQuickItem *item) { return item->inherits("QQuickLoader"); }

// A screen marks the item the keyboard goes to when nothing else is to have
// it with this property (the home screen's palette field).
constexpr char mainFocusMarker[] = "mainFocusItem";

bool canTakeFocus(const QQuickItem *item) { return item->isVisible() && item->isEnabled(); }

// The first item below `item` (itself included, depth first, in the order the
// items were declared) that is shown and `wanted`; hidden branches are skipped.
QQuickItem *findShown(QQuickItem *item, const std::function<bool(QQuickItem *)> &wanted) {
    if (!item || !canTakeFocus(item))
        return nullptr;
    if (wanted(item))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findShown(child, wanted))
            return found;
    return nullptr;
}

// The item of that name below `item`, shown or not.
QQuickItem *findNamed(QQuickItem *item, const QString &name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findNamed(child, name))
            return found;
    return nullptr;
}

// The terminal that is to have the keyboard: of a split, the focused pane's.
bool isKeyboardTerminal(QQuickItem *item) {
    const auto *terminal = qobject_cast<TerminalSurfaceView *>(item);
    return terminal && terminal->takesKeyboardWhenShown();
}

bool isList(const QQuickItem *item) { return item->inherits("QQuickItemView") || item->inherits("QQuickTableView"); }

} // namespace

bool WindowKeyboardLayer::canTakeFocusBack(const QQuickItem *item) const {
    return item && m_window && item->window() == m_window && canTakeFocus(item);
}

QQuickItem *WindowKeyboardLayer::focusReturnTarget() const {
    if (canTakeFocusBack(m_lastFocusItem))
        return m_lastFocusItem;
    return screenFocusItem();
}

QQuickItem *WindowKeyboardLayer::screenFocusItem() const {
    if (!m_window)
        return nullptr;
    QQuickItem *root = m_window->contentItem();
    // A terminal tab in front: its focused pane.
    if (QQuickItem *layer = findNamed(root, QStringLiteral("terminal.layer"));
        layer && layer->property("active").toBool())
        return findShown(layer, isKeyboardTerminal);
    QQuickItem *screen = findNamed(root, QStringLiteral("app.screen"));
    if (!screen)
        return nullptr;
    // The screen's own choice, its terminal, its first list, else the first
    // item that takes the focus by Tab.
    for (const auto &wanted : std::initializer_list<std::function<bool(QQuickItem *)>>{
             [](QQuickItem *item) { return item->property(mainFocusMarker).toBool(); }, isKeyboardTerminal, isList,
             [](QQuickItem *item) { return item->activeFocusOnTab(); }})
        if (QQuickItem *found = findShown(screen, wanted))
            return found;
    return nullptr;
}

WindowKeyboardLayer::FocusHolder WindowKeyboardLayer::focusHolder(const QQuickItem *item) const {
    if (!item || !m_window || item == m_window->contentItem() || isOverlayContainer(item))
        return FocusHolder::nothing;
    if (isEmptyHolder(item))
        return FocusHolder::loader;
    for (const QQuickItem *above = item; above; above = above->parentItem()) {
        if (above->inherits("QQuickPopupItem") || (above != item && isOverlayContainer(above)))
            return FocusHolder::overlay;
    }
    return FocusHolder::item;
}

void WindowKeyboardLayer::followFocus() {
    // The palette and the sheet keep the focus they were opened from.
    if (m_palette->visible() || m_cheatSheet->visible())
        return;
    QQuickItem *item = m_window ? m_window->activeFocusItem() : nullptr;
    const FocusHolder holder = focusHolder(item);
    if (holder == FocusHolder::overlay) {
        // A dialog's or sheet's own field: the keys shown stay those it was opened from.
        m_overlayHadFocus = true;
        return;
    }
    if (holder == FocusHolder::loader && !m_overlayHadFocus) {
        // A layout change builds its items anew (a split's panes): the item
        // that is to have the keyboard takes it by itself.
        return;
    }
    if (holder != FocusHolder::item) {
        // Nothing has the focus (an overlay just went): the last item gets it
        // back while it is shown; when it is gone, the screen's main item.
        if (canTakeFocusBack(m_lastFocusItem) || m_overlayHadFocus) {
            m_overlayHadFocus = false;
            returnFocusSoon();
            return;
        }
        m_lastFocusItem.clear();
        m_focus = ShortcutFocus::elsewhere;
    } else {
        m_overlayHadFocus = false;
        m_lastFocusItem = item;
        m_focus = KeyboardShortcutController::isTerminalItem(item) ? ShortcutFocus::terminal : ShortcutFocus::elsewhere;
    }
    m_footer->setFocus(m_focus);
}

void WindowKeyboardLayer::returnFocusSoon() {
    // Once the overlay that had the keyboard is gone (it goes in the same
    // turn of the event loop), unless something else took the focus.
    QTimer::singleShot(0, this, [this] {
        if (!m_window || m_palette->visible() || m_cheatSheet->visible())
            return;
        if (const FocusHolder holder = focusHolder(m_window->activeFocusItem());
            holder != FocusHolder::nothing && holder != FocusHolder::loader)
            return;
        if (QQuickItem *target = focusReturnTarget())
            target->forceActiveFocus(Qt::OtherFocusReason);
    });
}

void WindowKeyboardLayer::toggleCheatSheet() {
    if (m_cheatSheet->visible()) {
        m_cheatSheet->close();
        return;
    }
    followFocus();
    m_cheatSheet->open(m_focus);
}
QObject *WindowKeyboardLayer::notificationsObject() const { return &m_notifications; }

// The window's actions are its shortcut command sink and terminal tab sink,
// attached to the window the layer watches.
void WindowKeyboardLayer::setActions(WindowActions *actions) {
    if (m_actions == actions)
        return;
    if (m_actions)
        m_actions->attachToWindow(nullptr);
    m_actions = actions;
    if (actions)
        actions->attachToWindow(m_window);
}

void WindowKeyboardLayer::setContent(QObject *content) {
    if (m_content == content)
        return;
    m_content = content;
    emit contentChanged();
}

void WindowKeyboardLayer::setWindow(QQuickWindow *window) {
    if (m_window == window)
        return;
    m_keys->uninstall();
    disconnect(m_focusConnection);
    m_window = window;
    if (m_actions)
        m_actions->attachToWindow(window);
    if (window) {
        m_focusConnection =
            connect(window, &QQuickWindow::activeFocusItemChanged, this, &WindowKeyboardLayer::followFocus);
        // The bindings' conflicts are logged here once, and by every later change of them.
        m_shortcuts.logConflicts();
        m_keys->install(
            [this] {
                const QObject *focus = m_window ? m_window->activeFocusItem() : nullptr;
                return KeyboardShortcutContext{KeyboardShortcutController::isTextInputItem(focus),
                                               KeyboardShortcutController::isTerminalItem(focus), m_palette->visible()};
            },
            [this](const KeyboardShortcutCommand &command) { return m_palette->handleShortcutCommand(command); },
            window);
    }
    followFocus();
    emit windowChanged();
}

void WindowKeyboardLayer::navigate(const NavDestination &destination) {
    if (m_actions) {
        m_actions->navigateFromPalette(destination);
        return;
    }
    if (!m_content)
        return;
    if (destination.kind() == NavDestination::Kind::terminal) {
        QMetaObject::invokeMethod(m_content, "openTerminal", Q_ARG(QString, destination.first()));
        return;
    }
    bool shown = false;
    QMetaObject::invokeMethod(m_content, "navigate", Q_RETURN_ARG(bool, shown), Q_ARG(QString, destination.caseName()));
}

} // namespace Quenlark
