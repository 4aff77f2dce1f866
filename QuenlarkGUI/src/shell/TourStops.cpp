#include "shell/TourStops.h"

#include "shell/DetailScreens.h"
#include "shell/QuickLaunchController.h"
#include "shell/ShellWindow.h"
#include "shell/SidebarViewModel.h"
#include "shell/SnapshotsRouteViewModel.h"
#include "shell/WindowActions.h"
#include "shell/WindowKeyboardLayer.h"
#include "shell/WindowOperator.h"
#include "shell/WindowTabs.h"

#include "commands/ShortcutCheatSheetModel.h"
#include "foundation/AppSettings.h"
#include "foundation/SoftAssert.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "operator/OperatorSidebarModel.h"
#include "operator/QuenlarkUpgrader.h"
#include "palette/CommandPaletteController.h"
#include "terminal/TerminalSurfaceView.h"
#include "terminal/TerminalView.h"
#include "workspaces/SessionStore.h"
#include "workspaces/TerminalWorkspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <map>

namespace Quenlark {

namespace {

// The palette opened by Ctrl+P on the runs screen (on Home the palette is
// already inline, so the key does nothing there), with "run" typed.
bool paletteByKey(TourContext &c) {
    c.shell->closeRunSnapshots();
    c.shell->navigate(QStringLiteral("runs"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
    QCoreApplication::sendEvent(c.window, &press);
    CommandPaletteController *palette = c.shell->keyboard()->palette();
    if (!palette->visible())
        return false;
    palette->palette()->setInitialQuery(QStringLiteral("run"));
    return true;
}

// The snapshots destination with the second listed run selected.
bool snapshotsWithSelection(TourContext &c) {
    c.shell->keyboard()->palette()->close();
    c.shell->navigate(QStringLiteral("snapshots"));
    auto *model = qobject_cast<SnapshotsRouteViewModel *>(c.shell->screenModel());
    if (!model)
        return false;
    whenLoaded<SnapshotsRouteViewModel>(model, [](SnapshotsRouteViewModel &m) {
        if (m.runs().size() > 1)
            m.select(QString::fromStdString(m.runs()[1].run.runId));
    });
    return true;
}

// Two terminal tabs in the sidebar, the first one shown.
QString demoTerminalTab(TourContext &c) {
    WindowTabs *store = c.shell->tabs();
    for (const auto &entry : store->sidebarWorkspaces({}))
        if (entry.terminalId && entry.title == QLatin1String("Build"))
            return *entry.terminalId;
    store->addTerminal(QStringLiteral("Notes"), c.workspacePath, {});
    return store->addTerminal(QStringLiteral("Build"), c.workspacePath, {});
}

// The context menu of a terminal tab in the sidebar, opened once the tab's
// row is listed; a hidden busy item holds the picture until then, at most 10 s.
bool sidebarContextMenu(TourContext &c) {
    const QString id = demoTerminalTab(c);
    c.shell->openTerminal(id);
    const QString entryId = QStringLiteral("terminal:") + id;
    auto *hold = new QQuickItem(c.window->contentItem());
    hold->setProperty("busy", true);
    auto *poll = new QTimer(hold);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(poll, &QTimer::timeout, hold, [hold, started, window = QPointer<QQuickWindow>(c.window), entryId] {
        QQuickItem *sidebar = window ? findTourItem(window->contentItem(), QStringLiteral("sidebar")) : nullptr;
        QQuickItem *row = sidebar ? findTourItem(sidebar, QStringLiteral("workspace.") + entryId) : nullptr;
        if (row && row->isVisible() && row->height() > 0) {
            QMetaObject::invokeMethod(sidebar, "openContextMenu", Q_ARG(QVariant, entryId),
                                      Q_ARG(QVariant, QVariant::fromValue(row)));
            hold->deleteLater();
        } else if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10)) {
            hold->deleteLater();
        }
    });
    poll->start(100);
    return true;
}

// The sidebar's terminate confirmation for that tab.
bool terminateConfirmation(TourContext &c) {
    const QString id = demoTerminalTab(c);
    if (QQuickItem *sidebar = findTourItem(c.window->contentItem(), QStringLiteral("sidebar")))
        QMetaObject::invokeMethod(sidebar, "closeContextMenu");
    c.shell->sidebar()->triggerMenuItem(QStringLiteral("terminal:") + id, QStringLiteral("terminate"));
    return true;
}

// The terminal of the active tab's first surface, once it is on screen.
TerminalSurfaceView *activeTabTerminal(const TourContext &c, QQuickItem *root);

} // namespace

void holdUntilShownTerminalText(TourContext &c) {
    auto *hold = new QQuickItem(c.window->contentItem());
    hold->setProperty("busy", true);
    auto *poll = new QTimer(hold);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(poll, &QTimer::timeout, hold, [hold, started, c, tab = c.shell->activeTerminalId()] {
        TerminalSurfaceView *view = activeTabTerminal(c, hold->parentItem());
        if ((view && !view->screenText().trimmed().isEmpty()) || c.shell->activeTerminalId() != tab ||
            std::chrono::steady_clock::now() - started > std::chrono::seconds(15))
            hold->deleteLater();
    });
    poll->start(100);
}

namespace {

std::function<bool(TourContext &)> paletteWith(const QString &seed) {
    return [seed](TourContext &c) {
        c.shell->keyboard()->palette()->open(seed);
        return true;
    };
}

bool toastOnScreen(TourContext &c) {
    c.shell->keyboard()->palette()->close();
    c.shell->keyboard()->notifications().show(QStringLiteral("Run finished"),
                                              QStringLiteral("deploy-prod completed in 2m 14s."),
                                              GUINotificationLevel::success, false, 0);
    return true;
}

// The footer with its setting on; the user's setting comes back at quit.
bool footerOn(TourContext &c) {
    AppSettings &settings = c.shell->appSettings();
    const bool before = settings.shortcutCheatSheetFooterEnabled();
    settings.setShortcutCheatSheetFooterEnabled(true);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &settings,
                     [&settings, before] { settings.setShortcutCheatSheetFooterEnabled(before); });
    for (const auto &toast : c.shell->keyboard()->notifications().toasts())
        c.shell->keyboard()->notifications().dismiss(toast.id);
    return true;
}

// The terminal on the workspace folder with `ls` typed at its shell's prompt.
// A hidden item marked busy holds the picture until the listing (the demo's
// README.md) is on screen.
bool terminalWithListing(TourContext &c) {
    c.shell->openTerminal(c.shell->tabs()->ensureTerminalTab());
    auto *hold = new QQuickItem(c.window->contentItem());
    hold->setProperty("busy", true);
    auto *poll = new QTimer(hold);
    const auto started = std::chrono::steady_clock::now();
    const auto limit = scaledTourLimit(std::chrono::seconds(60));
    QObject::connect(poll, &QTimer::timeout, hold, [hold, started, limit, c, typed = false]() mutable {
        TerminalSurfaceView *view = activeTabTerminal(c, hold->parentItem());
        const QString text = view ? view->screenText() : QString();
        if (view && !typed && !text.trimmed().isEmpty()) {
            view->sendText(QStringLiteral("ls\r"));
            typed = true;
        }
        if ((typed && text.contains(u"README.md")) || std::chrono::steady_clock::now() - started > limit)
            hold->deleteLater();
    });
    poll->start(100);
    return true;
}

TerminalView *findTerminalFor(QQuickItem *item, const QString &sessionId) {
    if (auto *terminal = qobject_cast<TerminalView *>(item); terminal && terminal->sessionId() == sessionId)
        return terminal;
    for (QQuickItem *child : item->childItems())
        if (TerminalView *found = findTerminalFor(child, sessionId))
            return found;
    return nullptr;
}

TerminalSurfaceView *activeTabTerminal(const TourContext &c, QQuickItem *root) {
    SessionStore *store = c.shell->sessionStore();
    TerminalWorkspace *workspace = store ? store->liveWorkspace(c.shell->activeTerminalId()) : nullptr;
    const auto surface = workspace ? workspace->layout().firstSurfaceId() : std::nullopt;
    TerminalView *terminal = surface ? findTerminalFor(root, surface->text()) : nullptr;
    return terminal ? terminal->surfaceView() : nullptr;
}

// True once the surface's terminal shows its shell's prompt.
bool terminalShowsText(QQuickItem *root, const SurfaceID &surface) {
    TerminalView *terminal = findTerminalFor(root, surface.text());
    TerminalSurfaceView *view = terminal ? terminal->surfaceView() : nullptr;
    return view && !view->screenText().trimmed().isEmpty();
}

// The terminal tab the workspace stops share: made on first use, shown in the terminal layer.
TerminalWorkspace *tourTerminalTab(TourContext &c) {
    static QString terminalId;
    SessionStore *store = c.shell->sessionStore();
    if (!store)
        return nullptr;
    if (terminalId.isEmpty() || !store->terminalWorkspaces().contains(terminalId))
        terminalId = store->addTerminal(std::nullopt, c.workspacePath, std::nullopt, std::nullopt, std::nullopt);
    c.shell->openTerminal(terminalId);
    return store->ensureTerminalWorkspace(terminalId);
}

// A terminal tab whose shell lives in the session daemon.
bool terminalTab(TourContext &c) {
    TerminalWorkspace *workspace = tourTerminalTab(c);
    if (!workspace)
        return false;
    const SurfaceID root = *workspace->layout().firstSurfaceId();
    holdTourUntil(c, [root](QQuickItem *item) { return terminalShowsText(item, root); });
    return true;
}

// The same tab split right with a second shell.
bool terminalTabSplit(TourContext &c) {
    TerminalWorkspace *workspace = tourTerminalTab(c);
    if (!workspace)
        return false;
    workspace->focusSurface(*workspace->layout().firstSurfaceId());
    const SurfaceID added = workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::horizontal);
    holdTourUntil(c, [added](QQuickItem *item) { return terminalShowsText(item, added); });
    return true;
}

// A page served on 127.0.0.1 for the browser surface stop.
QString loopbackPageUrl() {
    static QTcpServer *server = [] {
        auto *s = new QTcpServer(qApp);
        s->listen(QHostAddress::LocalHost, 0);
        QObject::connect(s, &QTcpServer::newConnection, s, [s] {
            while (QTcpSocket *socket = s->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    const QByteArray body =
                        "<!doctype html><html><head><title>Demo project</title></head>"
                        "<body style=\"font-family:sans-serif;background:#14161f;color:#e6e6e6;padding:32px\">"
                        "<h1>Demo project</h1><p>Served from 127.0.0.1 for the browser surface.</p>"
                        "<ul><li>Workflows in <code>.quenlark/workflows</code></li>"
                        "<li>Runs and approvals from the engine</li></ul></body></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return s;
    }();
    return QStringLiteral("http://127.0.0.1:%1/").arg(server->serverPort());
}

// The tab with a browser surface on a loopback page.
bool terminalTabBrowser(TourContext &c) {
    TerminalWorkspace *workspace = tourTerminalTab(c);
    if (!workspace)
        return false;
    const SurfaceID browser = workspace->addSurface(WorkspaceSurfaceKind::browser, WorkspaceSplitAxis::vertical);
    workspace->updateBrowserSurface(browser, loopbackPageUrl(), std::nullopt);
    return true;
}

// The tab with a markdown surface on the demo's README.md.
bool terminalTabMarkdown(TourContext &c) {
    TerminalWorkspace *workspace = tourTerminalTab(c);
    if (!workspace)
        return false;
    workspace->focusSurface(*workspace->layout().firstSurfaceId());
    workspace->addMarkdownSurface(c.workspacePath + QStringLiteral("/README.md"), WorkspaceSplitAxis::vertical);
    return true;
}

// A terminal tab of its own, focused on its first surface.
TerminalWorkspace *freshTerminalTab(TourContext &c) {
    SessionStore *store = c.shell->sessionStore();
    if (!store)
        return nullptr;
    const QString id = store->addTerminal(std::nullopt, c.workspacePath, std::nullopt, std::nullopt, std::nullopt);
    c.shell->openTerminal(id);
    return store->ensureTerminalWorkspace(id);
}

// The surface's terminal view once it is on screen.
TerminalSurfaceView *surfaceTerminal(QQuickItem *root, const SurfaceID &surface) {
    TerminalView *terminal = findTerminalFor(root, surface.text());
    return terminal ? terminal->surfaceView() : nullptr;
}

// `seq 1 20000` in a shell, then Shift+PageUp twice: the view pages back
// through the scrollback and the shell's line stays as it was.
bool terminalScrollback(TourContext &c) {
    TerminalWorkspace *workspace = freshTerminalTab(c);
    if (!workspace)
        return false;
    const SurfaceID surface = *workspace->layout().firstSurfaceId();
    holdTourUntil(c, [surface, typed = false, paged = false](QQuickItem *root) mutable {
        TerminalSurfaceView *view = surfaceTerminal(root, surface);
        if (!view || view->screenText().trimmed().isEmpty())
            return false;
        if (!typed) {
            view->sendText(QStringLiteral("seq 1 20000\r"));
            typed = true;
            return false;
        }
        if (!paged) {
            if (!view->screenText().contains(QStringLiteral("\n20000")))
                return false;
            for (int i = 0; i < 2; ++i) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_PageUp, Qt::ShiftModifier);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageUp, Qt::ShiftModifier);
                QCoreApplication::sendEvent(view, &press);
                QCoreApplication::sendEvent(view, &release);
            }
            paged = true;
        }
        return true;
    });
    return true;
}

// Faint text beside normal and concealed text, and the four underline
// shapes besides single (double, curly, dotted, dashed) in the text's colour
// and in colours of their own, as a shell prints them.
bool terminalFaintUnderlines(TourContext &c) {
    TerminalWorkspace *workspace = freshTerminalTab(c);
    if (!workspace)
        return false;
    const SurfaceID surface = *workspace->layout().firstSurfaceId();
    holdTourUntil(c, [surface, typed = false](QQuickItem *root) mutable {
        TerminalSurfaceView *view = surfaceTerminal(root, surface);
        if (!view || view->screenText().trimmed().isEmpty())
            return false;
        if (!typed) {
            // printf reads the escapes (\033) itself: the line editor sees plain text.
            view->sendText(QStringLiteral(
                "clear; printf '"
                "\\033[2mfaint text\\033[22m, normal text, \\033[1mbold\\033[22m, \\033[1;2mbold and faint\\033[22m, "
                "concealed: [\\033[8mhidden\\033[28m]\\n\\n"
                "\\033[4msingle\\033[24m \\033[4:2mdouble\\033[24m \\033[4:3mcurly\\033[24m "
                "\\033[4:4mdotted\\033[24m \\033[4:5mdashed\\033[24m in the text colour\\n\\n"
                "\\033[58:2::255:85:85m\\033[4:2mdouble\\033[24m \\033[4:3mcurly\\033[24m "
                "\\033[4:4mdotted\\033[24m \\033[4:5mdashed\\033[24;59m in red\\n\\n"
                "\\033[33;58:5:45m\\033[4:2mdouble\\033[24m \\033[4:3mcurly\\033[24m "
                "\\033[4:4mdotted\\033[24m \\033[4:5mdashed\\033[0m in cyan under yellow text\\n\\n"
                "\\033[2;4:3;58:5:196mfaint, with a curly red underline\\033[0m\\n'\r"));
            typed = true;
            return false;
        }
        const QString text = view->screenText();
        return text.contains(QStringLiteral("under yellow")) && !text.contains(QStringLiteral("printf"));
    });
    return true;
}

// The window at 1000 by 650 with a tab of three stacked panes, `top` in the
// bottom one: every pane inside the window.
bool narrowWindowSplits(TourContext &c) {
    TerminalWorkspace *workspace = freshTerminalTab(c);
    if (!workspace)
        return false;
    c.window->setProperty("tourSizeBefore", c.window->size());
    c.window->resize(1000, 650);
    workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::vertical);
    const SurfaceID bottom = workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::vertical);
    holdTourUntil(c, [bottom, started = false](QQuickItem *root) mutable {
        TerminalSurfaceView *view = surfaceTerminal(root, bottom);
        if (!view || view->screenText().trimmed().isEmpty())
            return false;
        if (!started) {
            view->sendText(QStringLiteral("top\r"));
            started = true;
            return false;
        }
        return view->screenText().contains(QStringLiteral("PID"));
    });
    return true;
}

void narrowWindowSplitsDone(TourContext &c) {
    const QSize before = c.window->property("tourSizeBefore").toSize();
    if (before.isValid())
        c.window->resize(before);
}

// A new terminal tab while its daemon session starts: the status panel. The
// daemon answers within milliseconds, so its answer is held back until the
// picture is taken.
bool nativeSessionStarting(TourContext &c) {
    SessionStore *store = c.shell->sessionStore();
    if (!store)
        return false;
    store->holdNativeSessionResults(true);
    const QString id =
        store->addTerminal(QStringLiteral("Starting"), c.workspacePath, std::nullopt, std::nullopt, std::nullopt);
    c.shell->openTerminal(id);
    return true;
}

// A browser tab whose start did not finish last time: its placeholder.
bool interruptedSurfaceStart(TourContext &c) {
    SessionStore *store = c.shell->sessionStore();
    if (!store)
        return false;
    const QString id =
        store->addBrowser(QStringLiteral("Docs"), QStringLiteral("https://example.org"), c.workspacePath);
    TerminalWorkspace *workspace = store->ensureTerminalWorkspace(id);
    workspace->markStartInterrupted(workspace->rootSurface()->id);
    c.shell->openTerminal(id);
    return true;
}

void nativeSessionStarted(TourContext &c) {
    if (SessionStore *store = c.shell->sessionStore())
        store->holdNativeSessionResults(false);
}

// The tab whose shell outlives a restart of the application: filled before, photographed after.
constexpr char kKeptShellTitle[] = "Kept shell";

// The tab's terminal view, once it exists.
TerminalSurfaceView *keptShellView(QQuickItem *root, const SurfaceID &surface) {
    TerminalView *terminal = findTerminalFor(root, surface.text());
    return terminal ? terminal->surfaceView() : nullptr;
}

// Types `input` at the terminal's first prompt, then holds the picture until the screen shows
// `shown`.
void typeAndHold(TourContext &c, const SurfaceID &surface, QString input, QRegularExpression shown) {
    holdTourUntil(c, [surface, input, shown, typed = false](QQuickItem *root) mutable {
        TerminalSurfaceView *view = keptShellView(root, surface);
        if (!view || view->screenText().trimmed().isEmpty())
            return false;
        if (!typed) {
            view->sendText(input);
            typed = true;
        }
        return shown.match(view->screenText()).hasMatch();
    });
}

// A native terminal tab given some history (a file, then a change of directory): the second start
// of the tour brings it back.
bool terminalBeforeRestart(TourContext &c) {
    SessionStore *store = c.shell->sessionStore();
    if (!store)
        return false;
    const QString id = store->addTerminal(QString::fromLatin1(kKeptShellTitle), c.workspacePath, std::nullopt,
                                          std::nullopt, std::nullopt);
    c.shell->openTerminal(id);
    TerminalWorkspace *workspace = store->ensureTerminalWorkspace(id);
    if (!workspace)
        return false;
    typeAndHold(c, *workspace->layout().firstSurfaceId(),
                QStringLiteral("cat README.md\rcd .quenlark/workflows && ls -l\r"),
                QRegularExpression(QStringLiteral("review\\.tsx")));
    return true;
}

// The same tab after the application was started again: its shell, still in the directory it
// moved to, with the rows and scrollback it had, then a line typed now.
bool terminalReattached(TourContext &c) {
    SessionStore *store = c.shell->sessionStore();
    if (!store)
        return false;
    const auto &tabs = store->terminalTabs();
    const auto kept = std::find_if(tabs.begin(), tabs.end(), [](const TerminalWorkspaceRecord &tab) {
        return tab.title == QLatin1String(kKeptShellTitle);
    });
    if (kept == tabs.end())
        return false;
    const QString id = kept->terminalId;
    c.shell->openTerminal(id);
    TerminalWorkspace *workspace = store->ensureTerminalWorkspace(id);
    if (!workspace)
        return false;
    typeAndHold(c, *workspace->layout().firstSurfaceId(), QStringLiteral("echo \"shell $$ in $PWD\"\r"),
                QRegularExpression(QStringLiteral("\\nshell [0-9]+ in ")));
    return true;
}

// The operator sidebar unfolded on the runs screen after "Snapshot", with
// the setting on (the user's choice comes back when the stop is done).
bool operatorSidebarSnapshot(TourContext &c) {
    c.shell->keyboard()->palette()->close();
    AppSettings &settings = c.shell->appSettings();
    const QString key = QString::fromLatin1(SettingsKey::guiControlSidebarEnabled);
    const bool before = settings.boolValue(key);
    settings.setValue(key, true);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &settings,
                     [&settings, key, before] { settings.setValue(key, before); });
    // A run tab open, as in a working session.
    if (SessionStore *store = c.shell->sessionStore(); store && store->runTabs().empty() && !c.firstRunId.isEmpty())
        store->addRunTab(c.firstRunId, c.firstRunWorkflow);
    if (!c.shell->navigate(QStringLiteral("runs")))
        return false;
    OperatorSidebarModel *sidebar = c.shell->windowOperator()->sidebar();
    if (!sidebar)
        return false;
    sidebar->setExpanded(true);
    sidebar->postSnapshot();
    return true;
}

// "Quenlark TUI" pressed in the operator sidebar: the engine's text page in
// a terminal beside the panel.
bool operatorQuenlarkTUI(TourContext &c) {
    c.shell->keyboard()->palette()->close();
    c.shell->appSettings().setValue(QString::fromLatin1(SettingsKey::guiControlSidebarEnabled), true);
    OperatorSidebarModel *sidebar = c.shell->windowOperator()->sidebar();
    if (!sidebar)
        return false;
    sidebar->setExpanded(true);
    sidebar->openQuenlarkTUI();
    return true;
}

void operatorSidebarDone(TourContext &c) {
    c.shell->appSettings().setValue(QString::fromLatin1(SettingsKey::guiControlSidebarEnabled), false);
}

QString pinnedEngineVersionFile(const TourContext &c) {
    return QDir(c.workspacePath).filePath(QStringLiteral(".quenlark/quenlark-standin-version"));
}

// The engine-version banner with the stand-in reporting an engine older than
// the workbench needs, and the upgrader's status after Update was pressed.
bool versionUpgrade(TourContext &c) {
    c.shell->keyboard()->palette()->close();
    QuenlarkClient *client = c.shell->client();
    WindowOperator *windowOperator = c.shell->windowOperator();
    if (!client || !windowOperator->upgradeAvailable())
        return false;
    QFile pinned(pinnedEngineVersionFile(c));
    if (!pinned.open(QIODevice::WriteOnly | QIODevice::Truncate) || pinned.write("0.15.2\n") < 0)
        return false;
    pinned.close();
    if (!c.shell->navigate(QStringLiteral("dashboard")))
        return false;
    client->getOrchestratorVersion();
    // The probe answers within a moment; the banner shows once it has.
    QDeadlineTimer deadline(10000);
    while (!c.shell->showVersionWarning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!c.shell->showVersionWarning())
        return false;
    windowOperator->upgrade();
    return true;
}

void versionUpgradeDone(TourContext &c) {
    QFile::remove(pinnedEngineVersionFile(c));
    if (QuenlarkClient *client = c.shell->client())
        client->getOrchestratorVersion();
}

// The palette's quick launch of the status board with a prompt: the
// confirmation sheet with the suggested inputs.
bool quickLaunchSheet(TourContext &c) {
    c.shell->keyboard()->palette()->close();
    Workflow workflow;
    workflow.id = "status-board";
    workflow.name = "status-board";
    workflow.relativePath = ".quenlark/workflows/status-board.tsx";
    c.shell->actions()->startQuickLaunch(workflow, QStringLiteral("failures of the deploy workflow"));
    return true;
}

void quickLaunchSheetDone(TourContext &c) { c.shell->quickLaunch()->dismiss(); }

// The tour's terminal tab split in two: its pane rows under its sidebar row.
bool sidebarPanes(TourContext &c) {
    TerminalWorkspace *workspace = tourTerminalTab(c);
    if (!workspace)
        return false;
    if (workspace->layout().surfaceIds().size() < 2)
        workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::horizontal);
    holdTourUntil(c, [](QQuickItem *root) {
        QQuickItem *sidebar = findTourItem(root, QStringLiteral("sidebar"));
        return sidebar && findTourItemNamedFrom(sidebar, QStringLiteral("workspace.pane.")) != nullptr;
    });
    return true;
}

// "Rename surface" for the focused pane of that tab.
bool renameSurfaceDialog(TourContext &c) {
    TerminalWorkspace *workspace = tourTerminalTab(c);
    if (!workspace || !workspace->focusedSurfaceId())
        return false;
    c.shell->sidebar()->beginRenameSurface(workspace->tabId(), workspace->focusedSurfaceId()->text());
    return true;
}

// The screen areas' stops by name, each taken once into its place in the tour.
class AreaStops {
public:
    explicit AreaStops(std::vector<TourStop> stops) {
        for (TourStop &stop : stops) {
            m_order.push_back(stop.name);
            m_stops.emplace(stop.name, std::move(stop));
        }
    }

    // The area's stop of that name; a stop that fails when no area has it.
    TourStop take(const char *name) {
        const auto found = m_stops.find(QString::fromLatin1(name));
        QL_ASSERT(found != m_stops.end(), return missing(name));
        TourStop stop = std::move(found->second);
        m_stops.erase(found);
        return stop;
    }

    // The stops the tour's list does not name yet, in their areas' order.
    void appendRest(std::vector<TourStop> &stops) {
        for (const QString &name : m_order)
            if (const auto found = m_stops.find(name); found != m_stops.end())
                stops.push_back(std::move(found->second));
        m_stops.clear();
    }

private:
    static TourStop missing(const char *name) {
        return {QString::fromLatin1(name), [](TourContext &) { return false; }};
    }

    std::vector<QString> m_order;
    std::map<QString, TourStop> m_stops;
};

} // namespace

std::vector<TourStop> tourStops() {
    AreaStops areas(screenTourStops());
    const auto from = [&areas](const char *name) { return areas.take(name); };
    std::vector<TourStop> stops{
        {"home", navigateTo("home")},
        from("dashboard"),
        from("dashboard-runs"),
        from("dashboard-landings"),
        from("vcs-dashboard"),
        from("agents"),
        from("changes"),
        from("changes-working-copy"),
        from("runs"),
        from("runs-expanded-gate"),
        from("runs-cancel-dialog"),
        from("runs-long-ids"),
        from("run-snapshots-sheet"),
        {"snapshots", navigateTo("snapshots")},
        from("workflows"),
        from("workflows-launch"),
        from("launch-form-tab-order"),
        from("workflows-runs"),
        from("workflows-app"),
        {"quick-launch-sheet", quickLaunchSheet, quickLaunchSheetDone},
        from("triggers"),
        from("triggers-create"),
        from("pellory-workflows"),
        from("approvals"),
        from("approvals-history"),
        from("approvals-deny-dialog"),
        from("prompts"),
        from("scores"),
        from("scores-metrics"),
        from("memory"),
        from("memory-recall"),
        from("search"),
        from("sql"),
        from("landings"),
        from("landing-diff"),
        from("landing-diff-long-line"),
        from("tickets"),
        from("tickets-vim"),
        from("issues"),
        {"terminal", terminalWithListing},
        {"terminal-command",
         [](TourContext &c) {
             c.screen->setDestination(NavDestination::terminalCommand("bash", c.workspacePath, "Shell"));
             return true;
         }},
        from("live-run"),
        from("live-run-output"),
        from("live-run-diff"),
        from("inspector-diff-long-line"),
        from("live-run-historical"),
        from("live-run-not-found"),
        from("live-run-status-menu"),
        from("live-run-narrow"),
        from("run-inspect"),
        from("run-inspect-dag"),
        from("run-inspect-node-sheet"),
        from("workspaces"),
        from("workspaces-snapshots"),
        from("logs"),
        from("debug-panel-metrics"),
        {"operator-sidebar", operatorSidebarSnapshot, operatorSidebarDone},
        {"operator-quenlark-tui", operatorQuenlarkTUI, operatorSidebarDone},
        {"version-upgrade", versionUpgrade, versionUpgradeDone},
        from("settings"),
        from("sign-in-file-store"),
        from("settings-recording"),
        from("settings-json-broken"),
        {"palette-run", paletteByKey},
        {"palette-command-mode", paletteWith(QStringLiteral(">"))},
        {"palette-slash", paletteWith(QStringLiteral("/"))},
        {"palette-files", paletteWith(QStringLiteral("@"))},
        {"toast", toastOnScreen},
        {"shortcut-footer", footerOn},
        {"cheat-sheet", [](TourContext &c) { return c.shell->keyboard()->toggleCheatSheet(), true; },
         [](TourContext &c) { c.shell->keyboard()->cheatSheet()->close(); }},
        {"home-inline-palette",
         [](TourContext &c) {
             c.shell->keyboard()->palette()->close();
             return c.shell->navigate(QStringLiteral("home"));
         }},
        {"snapshots-selected", snapshotsWithSelection},
        {"sidebar-context-menu", sidebarContextMenu},
        {"terminate-confirmation", terminateConfirmation,
         [](TourContext &c) { c.shell->sidebar()->cancelTerminate(); }},
        from("run-watch-terminal"),
        // The workspace stops share one terminal tab.
        {"terminal-tab", terminalTab},
        {"terminal-tab-split", terminalTabSplit},
        {"sidebar-panes", sidebarPanes},
        {"rename-surface", renameSurfaceDialog, [](TourContext &c) { c.shell->sidebar()->cancelSurfaceRename(); }},
        {"terminal-tab-browser", terminalTabBrowser},
        {"terminal-tab-markdown", terminalTabMarkdown},
        {"terminal-native-starting", nativeSessionStarting, nativeSessionStarted},
        from("live-run-finished"),
        from("live-run-scrub-back"),
        {"terminal-scrollback", terminalScrollback},
        {"terminal-faint-underlines", terminalFaintUnderlines},
        {"narrow-window-splits", narrowWindowSplits, narrowWindowSplitsDone},
        {"surface-start-interrupted", interruptedSurfaceStart},
    };
    // A screen's stop the list does not name yet goes after the others.
    areas.appendRest(stops);
    // The pair around a restart (scripts/demo starts the application again in between).
    stops.push_back({"terminal-before-restart", terminalBeforeRestart});
    stops.push_back({"terminal-reattached", terminalReattached, {}, true});
    return stops;
}

} // namespace Quenlark
