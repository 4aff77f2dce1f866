// WindowActions: the palette's side (opening it, its entries' context and
// performing a chosen entry, slash commands, files).
#include "shell/WindowActions.h"

#include "workspaces/NewTabPalette.h"

#include "foundation/AppSettings.h"
#include "foundation/UnicodeText.h"
#include "notifications/AppNotifications.h"
#include "palette/CommandPaletteController.h"
#include "palette/CommandPaletteQuickLaunchRequest.h"
#include "shell/ContentViewModel.h"
#include "shell/PaletteData.h"
#include "shell/QuickLaunchController.h"
#include "workspaces/TerminalWorkspace.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace Quenlark {

using Kind = NavDestination::Kind;

namespace {

// Whether a file may go to the desktop's default application: a regular file
// (links resolved) inside the workspace, not executable, not a .desktop entry.
bool mayOpenExternally(const QString &path, const QString &workspace) {
    const QFileInfo file(path);
    // These tests follow symbolic links, so a link is judged by its target: one that leads to a
    // folder or an executable is turned down.
    if (!file.exists() || !file.isFile() || file.isExecutable())
        return false;
    const QString resolved = file.canonicalFilePath();
    const QString root = QFileInfo(workspace).canonicalFilePath();
    // Both paths are canonical, so links and ".." steps that lead out of the workspace are already
    // resolved. The added slash keeps siblings out: with root /w/app, the file /w/app2/a.txt does
    // not match "/w/app/". A canonical path is empty when its file does not exist.
    if (resolved.isEmpty() || root.isEmpty() || !resolved.startsWith(root + u'/'))
        return false;
    // The suffix comes from the resolved file and not from the name asked for, so a link notes.txt
    // to tool.desktop is refused too.
    return QFileInfo(resolved).suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) != 0;
}

bool isMarkdownPath(const QString &path) {
    // Only the part after the last dot counts, in any case: "a.b.MD" passes, a file named plain
    // "md" does not.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("md") || suffix == QLatin1String("markdown");
}

void copyToClipboard(const QString &text) {
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

} // namespace

// Opening the palette also loads its engine data (the keyboard layer does).
void WindowActions::presentCommandPalette(const QString &seed) {
    if (m_services.palette)
        m_services.palette->open(seed);
}

// Adds the window's current state to a context the caller has begun. The destination is
// overwritten each time; the tabs are filled in only if absent.
void WindowActions::fillPaletteContext(CommandPaletteContext &context, const ParsedCommandPaletteQuery &query) const {
    context.destination = destination();
    // The typed text filters the sidebar tabs in openAnything mode alone; in the other modes the
    // filter is empty.
    const QString tabQuery =
        query.mode == CommandPaletteMode::openAnything ? QString::fromStdString(query.searchText) : QString();
    // The open tabs, unless the palette already has them from the session store.
    WindowTabs *store = m_services.store;
    // One filled list is enough to skip both, so tabs the palette already has are not added twice.
    if (store && context.sidebarTabs.empty() && context.runTabs.empty()) {
        // The id must be passed on unchanged: performPaletteAction() finds the chosen tab by
        // comparing this same id with the action's text.
        for (const auto &entry : store->sidebarWorkspaces(tabQuery))
            context.sidebarTabs.push_back({entry.id.toStdString(),
                                           entry.kind == SidebarEntry::Kind::run ? PaletteSidebarEntry::Kind::run
                                                                                 : PaletteSidebarEntry::Kind::terminal,
                                           entry.title.toStdString(), entry.preview.toStdString()});
        for (const auto &tab : store->runTabs())
            context.runTabs.push_back({tab.runId.toStdString(), tab.title.toStdString(), tab.preview.toStdString()});
    }
}

// Built anew on each call, so a workflow or prompt that has come or gone since the last call is
// taken into account. Without palette data the list is made from no workflows and no prompts.
std::vector<SlashCommandItem> WindowActions::slashCommands() const {
    if (!m_services.paletteData)
        return paletteSlashCommands({}, {});
    return paletteSlashCommands(m_services.paletteData->workflows(), m_services.paletteData->prompts());
}

void WindowActions::performPaletteAction(const CommandPaletteAction &action, const QString &typedQuery) {
    using K = CommandPaletteAction::Kind;
    const auto commands = slashCommands();
    // A quick launch takes precedence over the action's own kind. It is the one path that carries
    // a prompt out of the typed text; when a request is made, the switch below is skipped, so the
    // workflow is not started twice.
    if (const auto request = CommandPaletteQuickLaunchRequest::make(action, typedQuery.toStdString(), commands)) {
        startQuickLaunch(request->workflow, QString::fromStdString(request->prompt));
    } else {
        switch (action.kind) {
        case K::navigate:
            if (action.destination)
                navigateFromPalette(*action.destination);
            break;
        case K::selectSidebarTab:
            // The tabs are read again without a filter, because the list may have changed since
            // the palette was filled. If the tab has been closed meanwhile, no id matches and
            // nothing happens.
            if (m_services.store)
                for (const auto &entry : m_services.store->sidebarWorkspaces({}))
                    if (entry.id.toStdString() == action.text) {
                        navigateToSidebarWorkspace(entry);
                        // Leaves the loop, not the switch.
                        break;
                    }
            break;
        case K::newTab:
            // openNewTab() uses the store without a test of its own, so it has to be checked here.
            // Text that names no known selection opens nothing.
            if (m_services.store)
                if (const auto selection = newTabSelectionFromText(action.text))
                    openNewTab(*selection);
            break;
        case K::askAI: {
            const std::string prompt(trimmedWhitespaceAndNewlines(action.text));
            // A blank question reopens the palette with "?" for the user to type one. Otherwise
            // the question is just quoted in a toast; no agent is started from here.
            if (prompt.empty())
                presentCommandPalette(QStringLiteral("?"));
            else
                toast(QStringLiteral("Ask AI"),
                      QStringLiteral("Open a terminal tab with your preferred agent CLI to ask: ") +
                          QString::fromStdString(prompt));
            break;
        }
        case K::slashCommand: runSlashCommand(QString::fromStdString(action.text)); break;
        case K::runWorkflow:
            // Reached when no quick launch request was made above, hence the empty prompt.
            if (action.workflow)
                startQuickLaunch(*action.workflow, {});
            break;
        case K::openFile: openPaletteFile(QString::fromStdString(action.text)); break;
        case K::globalSearch: setDestination(NavDestination(Kind::search)); break;
        case K::switchToTabIndex: switchToTabIndex(action.index); break;
        case K::unsupported: toast(QStringLiteral("Command Palette"), QString::fromStdString(action.text)); break;
        case K::newTerminal: newTerminal(); break;
        // The trailing space is part of the seed.
        case K::expandNewTabs: presentCommandPalette(QStringLiteral("new ")); break;
        case K::openMarkdownFilePicker:
            // The callback holds a QPointer and not a bare this, so a file picked after this
            // object is gone is dropped.
            if (m_services.pickMarkdownFile)
                m_services.pickMarkdownFile(currentWorkingDirectory(),
                                            [self = QPointer<WindowActions>(this)](const QUrl &url) {
                                                if (self)
                                                    self->openMarkdownFile(url);
                                            });
            break;
        case K::closeCurrentTab: closeCurrentTab(); break;
        case K::refreshCurrentView: refreshCurrentView(); break;
        case K::cancelCurrentOperation: cancelCurrentOperation(); break;
        case K::toggleDeveloperDebug: toggleDeveloperDebugPanel(); break;
        case K::nextVisibleTab: selectAdjacentSidebarTab(1); break;
        case K::previousVisibleTab: selectAdjacentSidebarTab(-1); break;
        case K::showShortcutCheatSheet: showShortcutCheatSheet(); break;
        case K::openTabSwitcher:
        case K::findTab: presentCommandPalette(QStringLiteral("workspace")); break;
        }
    }
}

// Needs a store: the caller checks for one, and m_services.store is used here unguarded. The new
// tab starts in the current working directory and is shown at once. An external agent selection
// without its option opens nothing.
void WindowActions::openNewTab(const NewTabSelection &selection) {
    WindowTabs *store = m_services.store;
    const QString directory = currentWorkingDirectory();
    switch (selection.kind) {
    case NewTabSelection::Kind::terminal: showTerminal(store->addTerminal({}, directory, {})); return;
    case NewTabSelection::Kind::browser: showTerminal(store->addBrowser(directory)); return;
    case NewTabSelection::Kind::externalAgent:
        if (selection.option)
            showTerminal(store->launchExternalAgent(QString::fromStdString(selection.option->name),
                                                    QString::fromStdString(selection.option->binary), directory));
        return;
    }
}

// Turns a palette target into a shown screen. Terminal targets cannot simply be set as the
// destination, since a tab must exist first: a plain terminal reuses the store's tab or gets a new
// one, and a command gets a tab through openTerminalCommandTab(). Other targets are set as they
// are.
void WindowActions::navigateFromPalette(const NavDestination &target) {
    switch (target.kind()) {
    case Kind::terminal:
        if (m_services.store)
            showTerminal(m_services.store->ensureTerminalTab());
        return;
    case Kind::terminalCommand: openTerminalCommandTab(target.first(), target.second(), target.third()); return;
    default: setDestination(target); return;
    }
}

void WindowActions::runSlashCommand(const QString &name) {
    // The list is kept in a named local because command is a pointer that is read until the end of
    // the method.
    const auto commands = slashCommands();
    const SlashCommandItem *command = findSlashCommand(commands, name.toStdString());
    // The commands depend on the loaded workflows and prompts, so a name picked or typed earlier
    // may no longer be there.
    if (!command) {
        toast(QStringLiteral("Slash Command"),
              QStringLiteral("Command /") + name + QStringLiteral(" is not currently available."),
              QStringLiteral("warning"));
        return;
    }
    using K = SlashCommandAction::Kind;
    switch (command->action.kind) {
    case K::navigate:
        if (command->action.destination)
            navigateFromPalette(*command->action.destination);
        return;
    case K::runWorkflow:
        if (command->action.workflow)
            startQuickLaunch(*command->action.workflow, {});
        return;
    case K::runQuenlarkPrompt:
        // The prompt is not run here: the user is taken to the prompts screen and told where the
        // command can be used.
        setDestination(NavDestination(Kind::prompts));
        toast(QStringLiteral("Prompt Command"),
              QStringLiteral("Use /") + name +
                  QStringLiteral(" from an external agent terminal to run this prompt with arguments."));
        return;
    case K::toggleDeveloperDebug: toggleDeveloperDebugPanel(); return;
    case K::showHelp: presentCommandPalette(QStringLiteral(">")); return;
    case K::quit:
        if (m_services.quit)
            m_services.quit();
        return;
    }
}

void WindowActions::startQuickLaunch(const Workflow &workflow, const QString &prompt) {
    if (m_services.quickLaunch) {
        m_services.quickLaunch->start(workflow, prompt);
        return;
    }
    // Without a confirm form in this window the workflow opens on the
    // workflows screen, where it is launched.
    if (m_services.content)
        m_services.content->setWorkflowsInitialID(QString::fromStdString(workflow.id));
    // The workflow's id is handed over before the switch, so that it is in place when the screen
    // is shown.
    setDestination(NavDestination(Kind::workflows));
}

// Tries the ways to open a file in a fixed order: a missing file has its name copied, Markdown
// opens in a tab, and other files go to the desktop if mayOpenExternally() agrees. Whatever is
// left ends in refuseOpening().
void WindowActions::openPaletteFile(const QString &path) {
    const QString marked = u'@' + path;
    const QString directory = currentWorkingDirectory();
    // A relative path is taken from the current working directory: with /w, "src/../a.txt" becomes
    // /w/a.txt. The cleaning works on the text alone; links are resolved later, in
    // mayOpenExternally(). The clipboard text keeps the path as it was given, so "a.txt" is copied
    // as "@a.txt".
    const QString resolved = QDir::cleanPath(path.startsWith(u'/') ? path : QDir(directory).filePath(path));
    if (!QFileInfo::exists(resolved)) {
        copyToClipboard(marked);
        toast(QStringLiteral("File Missing"),
              QStringLiteral("Copied ") + marked + QStringLiteral(" to clipboard instead."), QStringLiteral("warning"));
        return;
    }
    if (isMarkdownPath(resolved)) {
        openMarkdownFile(QUrl::fromLocalFile(resolved));
        return;
    }
    // The boundary is the store's folder, which need not be the current working directory used to
    // resolve the path.
    const QString workspace = m_services.store ? m_services.store->workingDirectory() : directory;
    // The order matters: the hook does the opening, so it must come after the check. A missing
    // hook, or one that returns false, ends in the refusal below as well.
    if (mayOpenExternally(resolved, workspace) && m_services.openExternally &&
        m_services.openExternally(QUrl::fromLocalFile(resolved)))
        return;
    refuseOpening(resolved);
}

void WindowActions::refuseOpening(const QString &path) {
    toast(QStringLiteral("Open File"),
          QFileInfo(path).fileName() +
              QStringLiteral(" was not opened: only regular, non-executable files inside the workspace open in their "
                             "default application. Its folder is shown instead."),
          QStringLiteral("warning"));
    // absolutePath() leaves out the file name, so the hook receives the containing folder.
    if (m_services.revealFolder)
        m_services.revealFolder(QFileInfo(path).absolutePath());
}

void WindowActions::openMarkdownFile(const QUrl &url) {
    // Cleaned before use because the surfaces below are compared by path as text: /w/./a.md and
    // /w/a.md must become the same string.
    const QString path = QDir::cleanPath(url.toLocalFile());
    // Checked here although openPaletteFile() has already tested the suffix, because the file
    // picker's choice comes here directly.
    if (!url.isLocalFile() || !isMarkdownPath(path)) {
        toast(QStringLiteral("Markdown"), QStringLiteral("Choose a .md file."), QStringLiteral("warning"));
        return;
    }
    WindowTabs *store = m_services.store;
    if (!store)
        return;
    // The shown terminal tab, else a new one named after the file.
    const NavDestination shown = destination();
    QString terminalId;
    if (shown.kind() == Kind::terminal) {
        terminalId = shown.first();
    } else {
        // The name without its last suffix: "plan.v2.md" gives "plan.v2". A file called ".md"
        // gives an empty name and so the fallback title.
        QString title = QFileInfo(path).completeBaseName().trimmed();
        if (title.isEmpty())
            title = QStringLiteral("Markdown");
        terminalId = store->addTerminal(title, currentWorkingDirectory(), {});
    }
    // The file's surface when the tab shows it already, else a new one beside the focused surface.
    if (TerminalWorkspace *workspace = store->terminalWorkspace(terminalId)) {
        std::optional<SurfaceID> existing;
        for (const WorkspaceSurface &surface : workspace->orderedSurfaces())
            if (surface.kind == WorkspaceSurfaceKind::markdown && surface.markdownFilePath == path) {
                existing = surface.id;
                break;
            }
        if (existing)
            workspace->focusSurface(*existing);
        else
            workspace->addMarkdownSurface(path, WorkspaceSplitAxis::horizontal);
    }
    // Runs even if the store had no workspace for the id, so the tab is still brought up, then
    // without the file.
    showTerminal(terminalId);
}

} // namespace Quenlark
