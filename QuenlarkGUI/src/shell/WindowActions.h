#pragma once
// WindowActions: everything the main window does when a key command, a
// palette entry, a screen, the sidebar or the shell asks for it: opening the
// palette, new and closed tabs, moving through the sidebar entries, the
// terminate confirmation, run tabs, the developer panel, cancelling the
// shown run, opening files and markdown files, drops and the action notice,
// each with the toast the window shows when an action has nothing to act on.
// It works on the window's content model, its session store, its engine
// client and the application's notifications and settings, all given. It is
// the window's shortcut command sink: the keyboard layer attaches it to the
// window, so shortcuts caught in the window's terminals come here.
// Main thread.

#include "commands/CommandPaletteItems.h"
#include "commands/KeyboardShortcutDispatcher.h"
#include "commands/NavDestination.h"
#include "commands/ShortcutCommandSink.h"
#include "shell/WindowTabs.h"
#include "workspaces/TerminalTabSink.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <qqmlintegration.h>

#include <functional>
#include <optional>
#include <span>

namespace Quenlark {

struct NewTabSelection;

class AppNotifications;
class AppSettings;
class CommandPaletteController;
class ContentViewModel;
class PaletteData;
class QuenlarkClient;
class QuickLaunchController;
class SurfaceNotificationStore;
class TerminalWorkspace;

// The action notice ("quenlark.action") as it travels inside the process.
struct QuenlarkAction {
    QString kind;
    QString title;
    QString body;
    QString value;
    std::optional<QString> sessionKind; // "terminal", "chat", "runInspect", "workflow", "memory", "dashboard"
};

// The application's in-process notice centre for "quenlark.action" (the
// composition root owns the process's one).
class QuenlarkActionCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void post(const QuenlarkAction &action) { emit actionPosted(action); }
signals:
    void actionPosted(const Quenlark::QuenlarkAction &action);
};

class WindowActions : public QObject, public ShortcutCommandSink, public TerminalTabSink {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window")

public:
    struct Services {
        ContentViewModel *content = nullptr;
        WindowTabs *store = nullptr;
        QuenlarkClient *client = nullptr;
        AppNotifications *notifications = nullptr;
        AppSettings *settings = nullptr;
        // The terminals' attention marks (unread, flash); none: those actions do nothing.
        SurfaceNotificationStore *surfaceNotifications = nullptr;
        // The in-process action notices; none: the window hears none.
        QuenlarkActionCenter *actionCenter = nullptr;
        CommandPaletteController *palette = nullptr;
        QuickLaunchController *quickLaunch = nullptr;
        PaletteData *paletteData = nullptr; // the palette's workflows and prompts
        // Opens a file in the desktop's default application (tests record it).
        std::function<bool(const QUrl &)> openExternally;
        // Shows a folder in the file manager.
        std::function<void(const QString &)> revealFolder;
        // Asks for one markdown file, starting in a folder; calls back with it.
        std::function<void(const QString &, std::function<void(const QUrl &)>)> pickMarkdownFile;
        std::function<void()> quit;
        // Shows the window's full shortcut cheat sheet, or closes it when shown.
        std::function<void()> toggleShortcutCheatSheet;
        // Asks a browser surface's web view for "goBack", "goForward",
        // "reload" or "focusAddressBar" (null: browserSurfaceCommand).
        std::function<void(TerminalWorkspace &workspace, const QString &surfaceId, const QString &command)>
            browserCommand;
    };

    // A browser command through the web views of the workspace's QML engine;
    // nothing before a view has shown the workspace or made the surface's page.
    static void browserSurfaceCommand(TerminalWorkspace &workspace, const QString &surfaceId, const QString &command);

    explicit WindowActions(Services services, QObject *parent = nullptr);
    // The window's tabs (set once the window's session store is known).
    void setStore(WindowTabs *store) { m_services.store = store; }

    // --- The action table ------------------------------------------------
    // One row per shortcut action, and one for each of the window's own keys
    // beside them (the history steps, quit), in the top-to-bottom order of the
    // hidden shortcut buttons. The key commands and the hidden buttons both
    // look the row up, so an action's handler, its enabled test and its button
    // are written once.
    struct ActionRow {
        // None: a window key that is no shortcut action.
        std::optional<ShortcutAction> action;
        // The binding of a row without an action.
        StoredShortcut (*binding)() = nullptr;
        // What the key does (null: nothing).
        void (*perform)(WindowActions &actions) = nullptr;
        // Whether the row takes its key or its button now (null: always);
        // false lets the key go on and refuses the button.
        bool (*enabled)(const WindowActions &actions) = nullptr;
        // A numbered action: what the digit 1 to 9 does.
        void (*performNumbered)(WindowActions &actions, int digit) = nullptr;
        // The hidden button's title and objectName ("%1": the digit of a
        // numbered row; one button per digit); null title: no button.
        const char *buttonTitle = nullptr;
        const char *buttonName = nullptr;
        // What the button does where it differs from the key (null: perform).
        void (*pressButton)(WindowActions &actions) = nullptr;
        // The button is there only while the developer tools are on.
        bool developerToolsOnly = false;
    };
    static std::span<const ActionRow> actionTable();
    // The row of an action; every action has exactly one.
    static const ActionRow &actionRow(ShortcutAction action);

    // --- Key commands ----------------------------------------------------
    // The single entry point of key commands; true: the window took the key.
    bool handleKeyboardShortcutCommand(const KeyboardShortcutCommand &command);
    bool performShortcutCommand(const KeyboardShortcutCommand &command) override {
        return handleKeyboardShortcutCommand(command);
    }
    void performShortcutAction(ShortcutAction action);

    // --- Palette ---------------------------------------------------------
    Q_INVOKABLE void presentCommandPalette(const QString &seed);
    void performPaletteAction(const CommandPaletteAction &action, const QString &typedQuery);
    void navigateFromPalette(const NavDestination &destination);
    // A chosen new-tab entry: a terminal, a browser or an agent tab in the
    // current folder, then shown.
    void openNewTab(const NewTabSelection &selection);
    void runSlashCommand(const QString &name);
    void startQuickLaunch(const Workflow &workflow, const QString &prompt);
    // Adds the window's part of the palette's context: the destination and
    // the open tabs (the sidebar's for the open-anything text, all otherwise).
    void fillPaletteContext(CommandPaletteContext &context, const ParsedCommandPaletteQuery &query) const;
    void openPaletteFile(const QString &path);
    void openMarkdownFile(const QUrl &url);
    void openSessionKind(const QString &kind);

    // --- Tabs and the sidebar --------------------------------------------
    Q_INVOKABLE void newTerminal();
    Q_INVOKABLE void openLocalFolderTab(const QString &path);
    Q_INVOKABLE void openTerminalCommandTab(const QString &binary, const QString &workingDirectory,
                                            const QString &name);
    void openRunTabForRun(const RunSummary &run, const std::optional<QString> &nodeId);
    void openRunTab(const QString &runId, const std::optional<QString> &title, const std::optional<QString> &preview,
                    const std::optional<QString> &nodeId);
    Q_INVOKABLE void selectAdjacentSidebarTab(int offset);
    Q_INVOKABLE void switchToTabIndex(int index);
    void navigateToSidebarWorkspace(const SidebarEntry &entry);
    bool isSidebarWorkspaceSelected(const SidebarEntry &entry) const;
    Q_INVOKABLE void closeCurrentTab();
    Q_INVOKABLE void requestTerminalClose(const QString &terminalId);
    Q_INVOKABLE void confirmTerminalClose();
    Q_INVOKABLE void clearPendingTerminalClose();
    Q_INVOKABLE void restartTerminalTab(const QString &terminalId);
    void handleTerminalProcessExited(const QString &terminalId);
    // The window's terminal tabs ask, from C++ (TerminalTabSink): closing asks
    // for the terminate confirmation first.
    void terminalTabCloseRequested(const QString &terminalId) override { requestTerminalClose(terminalId); }
    void terminalTabRestartRequested(const QString &terminalId) override { restartTerminalTab(terminalId); }
    void terminalTabProcessExited(const QString &terminalId) override { handleTerminalProcessExited(terminalId); }
    // Attaches the window's sinks (shortcut commands, terminal tabs) to `window` (null: to none).
    void attachToWindow(QWindow *window) {
        attachTo(window);
        attachTabSinkTo(window);
    }
    // A shell navigation request: a command terminal opens as a tab.
    void handleNavigation(const NavDestination &destination);

    // --- Window commands -------------------------------------------------
    Q_INVOKABLE void toggleSidebar();
    Q_INVOKABLE void toggleDeveloperDebugPanel();
    // The full shortcut cheat sheet (a second call closes it).
    Q_INVOKABLE void showShortcutCheatSheet();
    Q_INVOKABLE void cancelCurrentOperation();
    Q_INVOKABLE void findInContext();
    Q_INVOKABLE void refreshCurrentView();
    void jumpToLatestUnread();
    void showNotificationsSummary();
    // The working directory of the shown terminal tab, else the workspace folder.
    QString currentWorkingDirectory() const;
    // The shown terminal tab's workspace; none on every other screen.
    TerminalWorkspace *currentTerminalWorkspace() const;
    // The focused surface of that workspace when it is a browser surface.
    std::optional<QString> focusedBrowserSurfaceId() const;

    // --- Drops and notices -----------------------------------------------
    // Accepts the drop when it carries file URLs (each then opens when it is
    // a markdown file); false refuses it.
    Q_INVOKABLE bool handleDroppedFiles(const QList<QUrl> &urls);
    void handleQuenlarkActionNotification(const QuenlarkAction &action);

signals:
    // The renameSurface action on a terminal tab: the sidebar opens its
    // "Rename surface" dialog for the focused surface.
    void renameSurfaceRequested(const QString &terminalId, const QString &surfaceId);

private:
    void toast(const QString &title, const QString &message, const QString &level = QStringLiteral("info"));
    NavDestination destination() const;
    void setDestination(const NavDestination &destination);
    void showTerminal(const QString &terminalId);
    // The toast for a file that may not open in its default application, and its folder shown.
    void refuseOpening(const QString &path);
    // Built-ins, then one per workflow and per prompt of the palette's data.
    std::vector<SlashCommandItem> slashCommands() const;
    // True when a browser surface is focused (and was sent the command).
    bool commandFocusedBrowser(const QString &command);

    Services m_services;
};

} // namespace Quenlark
