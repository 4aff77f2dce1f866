#include "shell/TourStops.h"

#include "commands/KeyboardShortcutRecorder.h"
#include "commands/ShortcutCheatSheetModel.h"

#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"
#include "shell/DetailScreens.h"
#include "shell/TourRunner.h"

#include "dashboard/ApprovalsViewModel.h"
#include "dashboard/DashboardViewModel.h"
#include "data/MemoryViewModel.h"
#include "data/PromptsViewModel.h"
#include "data/SQLBrowserViewModel.h"
#include "data/ScoresViewModel.h"
#include "data/SearchViewModel.h"
#include "devtools/DevToolsStore.h"
#include "diagnostics/DeveloperDebugPanelModel.h"
#include "hosted/IssuesViewModel.h"
#include "hosted/LandingsViewModel.h"
#include "liverun/LiveRunViewModel.h"
#include "runs/RunInspectViewModel.h"
#include "runs/RunsViewModel.h"
#include "shell/QuickLaunchController.h"
#include "shell/SidebarViewModel.h"
#include "shell/SnapshotsRouteViewModel.h"
#include "shell/WindowActions.h"
#include "shell/WindowOperator.h"
#include "shell/WindowTabs.h"
#include "vcs/ChangesViewModel.h"

#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "operator/OperatorSidebarModel.h"
#include "operator/QuenlarkUpgrader.h"
#include "palette/CommandPaletteController.h"
#include "remote/AuthViewModel.h"
#include "remote/FileTokenStore.h"
#include "remote/RemoteSignInStack.h"
#include "remote/WorkspacesViewModel.h"
#include "terminal/TerminalSurfaceView.h"
#include "terminal/TerminalView.h"
#include "workflows/TriggersViewModel.h"
#include "workflows/WorkflowsViewModel.h"
#include "workspaces/SessionStore.h"
#include "workspaces/TerminalWorkspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace Quenlark {

std::function<bool(TourContext &)> navigateTo(const QString &caseName) {
    return [caseName](TourContext &context) {
        context.content->closeRunSnapshots();
        return context.content->navigate(caseName);
    };
}

namespace {

// Runs `action` on the screen's model once its load has ended (at once when
// it already has).
// Runs `action` on the model once `settled` holds: at once when it already
// does (a screen already shown keeps its model), else on the first `signal`
// after which it does.
template <typename Model, typename Signal>
void whenSettled(Model *model, Signal signal, std::function<bool(const Model &)> settled,
                 std::function<void(Model &)> action) {
    if (!model)
        return;
    if (settled(*model)) {
        action(*model);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(model, signal, model, [model, settled, action, connection] {
        if (!*connection || !settled(*model))
            return;
        QObject::disconnect(*connection);
        *connection = {};
        action(*model);
    });
}

template <typename Model> void whenLoaded(Model *model, std::function<void(Model &)> action) {
    whenSettled(model, &Model::isLoadingChanged,
                std::function<bool(const Model &)>([](const Model &m) { return !m.isLoading(); }), std::move(action));
}

// The dashboard with one of its tabs selected once its load has ended.
std::function<bool(TourContext &)> dashboardTab(const QString &tab) {
    return [tab](TourContext &c) {
        c.content->closeRunSnapshots();
        if (!c.content->navigate(QStringLiteral("dashboard")))
            return false;
        whenLoaded(qobject_cast<DashboardViewModel *>(c.content->screenModel()),
                   std::function<void(DashboardViewModel &)>([tab](DashboardViewModel &m) { m.selectTab(tab); }));
        return true;
    };
}

// The changes screen with `action` run on its model as soon as it is built:
// the tab or mode it sets holds while the screen loads.
std::function<bool(TourContext &)> changesWith(std::function<void(ChangesViewModel &)> action) {
    return [action](TourContext &c) {
        c.content->closeRunSnapshots();
        if (!c.content->navigate(QStringLiteral("changes")))
            return false;
        auto *model = qobject_cast<ChangesViewModel *>(c.content->screenModel());
        if (model)
            action(*model);
        return model != nullptr;
    };
}

// The workspaces screen on its Snapshots tab (the tab's load overtakes the
// first one).
bool workspacesSnapshots(TourContext &c) {
    c.content->closeRunSnapshots();
    if (!c.content->navigate(QStringLiteral("workspaces")))
        return false;
    auto *model = qobject_cast<WorkspacesViewModel *>(c.content->screenModel());
    if (model)
        model->selectMode(WorkspacesViewModel::Mode::snapshots);
    return model != nullptr;
}

// A hosted-repository screen with `action` run on its model once its first
// list load has ended.
template <typename Model>
std::function<bool(TourContext &)> hostedScreen(const char *destination, std::function<void(Model &)> action) {
    return [destination, action](TourContext &c) {
        c.content->closeRunSnapshots();
        if (!c.content->navigate(QString::fromLatin1(destination)))
            return false;
        auto *model = qobject_cast<Model *>(c.content->screenModel());
        if (!model)
            return false;
        whenSettled(model, &Model::stateChanged,
                    std::function<bool(const Model &)>([](const Model &m) { return !m.isLoading(); }), action);
        return true;
    };
}

// The landings screen with the landing of `number` selected on `tab`.
std::function<bool(TourContext &)> landingOn(int number, const QString &tab) {
    return hostedScreen<LandingsViewModel>("landings", [number, tab](LandingsViewModel &m) {
        const auto &shown = m.filteredLandings();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].number == number) {
                m.selectLandingAt(int(i));
                m.chooseTab(tab);
                return;
            }
        }
    });
}

// The approvals screen in the given list mode once its load has ended, then
// `action` on its model.
std::function<bool(TourContext &)> approvalsIn(bool history, std::function<void(ApprovalsViewModel &)> action) {
    return [history, action](TourContext &c) {
        c.content->closeRunSnapshots();
        if (!c.content->navigate(QStringLiteral("approvals")))
            return false;
        auto *model = qobject_cast<ApprovalsViewModel *>(c.content->screenModel());
        whenLoaded(model, std::function<void(ApprovalsViewModel &)>([history, action](ApprovalsViewModel &m) {
                       if (m.showHistory() == history) {
                           action(m);
                           return;
                       }
                       m.toggleHistory();
                       whenLoaded(&m, action);
                   }));
        return model != nullptr;
    };
}

// The workflows screen with workflow `id` selected; `action` runs on its
// model once the list and that workflow's details have loaded. Each stop
// names another workflow, so each gets a screen of its own.
std::function<bool(TourContext &)> workflowsWith(const QString &id, std::function<void(WorkflowsViewModel &)> action) {
    return [id, action](TourContext &c) {
        c.content->closeRunSnapshots();
        c.content->setWorkflowsInitialID(id);
        if (!c.content->navigate(QStringLiteral("workflows")))
            return false;
        auto *model = qobject_cast<WorkflowsViewModel *>(c.content->screenModel());
        if (!model)
            return false;
        whenSettled(model, &WorkflowsViewModel::busyChanged,
                    std::function<bool(const WorkflowsViewModel &)>(
                        [](const WorkflowsViewModel &m) { return !m.busy() && m.hasSelection(); }),
                    action);
        return true;
    };
}

// The runs screen with `action` applied to its model after the first load.
std::function<bool(TourContext &)> runsWith(std::function<void(RunsViewModel &)> action) {
    return [action](TourContext &c) {
        c.content->closeRunSnapshots();
        c.content->navigate(QStringLiteral("runs"));
        whenLoaded(qobject_cast<RunsViewModel *>(c.content->screenModel()), action);
        return true;
    };
}

// The first listed run with this status, else the first run.
QString runWithStatus(const RunsViewModel &model, RunStatus status) {
    for (const auto &run : model.runs())
        if (run.status == status)
            return QString::fromStdString(run.runId);
    return model.runs().empty() ? QString() : QString::fromStdString(model.runs().front().runId);
}

// The inspection of the first run with `action` applied once it has loaded.
// Reopening the run already shown keeps its screen and its loaded inspection,
// so the action then runs at once.
std::function<bool(TourContext &)> inspectWith(std::function<void(RunInspectViewModel &)> action) {
    return [action](TourContext &c) {
        if (c.firstRunId.isEmpty())
            return false;
        c.content->closeRunSnapshots();
        c.content->openRunInspect(c.firstRunId, c.firstRunWorkflow);
        auto *model = qobject_cast<RunInspectViewModel *>(c.content->screenModel());
        if (!model)
            return false;
        whenLoaded(model, action);
        return true;
    };
}

bool runSnapshotsSheet(TourContext &c) {
    if (c.firstRunId.isEmpty())
        return false;
    c.content->navigate(QStringLiteral("runs"));
    c.content->showRunSnapshots(c.firstRunId);
    return true;
}

bool firstRunInspect(TourContext &c) {
    if (c.firstRunId.isEmpty())
        return false;
    c.content->openRunInspect(c.firstRunId, c.firstRunWorkflow);
    return true;
}

// The palette opened by Ctrl+P on the runs screen (on Home the palette is
// already inline, so the key does nothing there), with "run" typed.
bool paletteByKey(TourContext &c) {
    c.content->closeRunSnapshots();
    c.content->navigate(QStringLiteral("runs"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
    QCoreApplication::sendEvent(c.window, &press);
    CommandPaletteController *palette = c.content->keyboard()->palette();
    if (!palette->visible())
        return false;
    palette->palette()->setInitialQuery(QStringLiteral("run"));
    return true;
}

// The snapshots destination with the second listed run selected.
bool snapshotsWithSelection(TourContext &c) {
    c.content->keyboard()->palette()->close();
    c.content->navigate(QStringLiteral("snapshots"));
    auto *model = qobject_cast<SnapshotsRouteViewModel *>(c.content->screenModel());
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
    WindowTabs *store = c.content->tabs();
    for (const auto &entry : store->sidebarWorkspaces({}))
        if (entry.terminalId && entry.title == QLatin1String("Build"))
            return *entry.terminalId;
    store->addTerminal(QStringLiteral("Notes"), c.workspacePath, {});
    return store->addTerminal(QStringLiteral("Build"), c.workspacePath, {});
}

QQuickItem *findItem(QQuickItem *item, const QString &objectName) {
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    return nullptr;
}

// The context menu of a terminal tab in the sidebar, opened once the tab's
// row is listed; a hidden busy item holds the picture until then, at most 10 s.
bool sidebarContextMenu(TourContext &c) {
    const QString id = demoTerminalTab(c);
    c.content->openTerminal(id);
    const QString entryId = QStringLiteral("terminal:") + id;
    auto *hold = new QQuickItem(c.window->contentItem());
    hold->setProperty("busy", true);
    auto *poll = new QTimer(hold);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(poll, &QTimer::timeout, hold, [hold, started, window = QPointer<QQuickWindow>(c.window), entryId] {
        QQuickItem *sidebar = window ? findItem(window->contentItem(), QStringLiteral("sidebar")) : nullptr;
        QQuickItem *row = sidebar ? findItem(sidebar, QStringLiteral("workspace.") + entryId) : nullptr;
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
    if (QQuickItem *sidebar = findItem(c.window->contentItem(), QStringLiteral("sidebar")))
        QMetaObject::invokeMethod(sidebar, "closeContextMenu");
    c.content->sidebar()->triggerMenuItem(QStringLiteral("terminal:") + id, QStringLiteral("terminate"));
    return true;
}

// The terminal of the active tab's first surface, once it is on screen.
TerminalSurfaceView *activeTabTerminal(const TourContext &c, QQuickItem *root);

// Holds the picture (a hidden busy item) until the active tab's terminal has
// drawn some text, or the tab has closed (its program ended), at most 15 s.
void holdUntilActiveTabText(TourContext &c) {
    auto *hold = new QQuickItem(c.window->contentItem());
    hold->setProperty("busy", true);
    auto *poll = new QTimer(hold);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(poll, &QTimer::timeout, hold, [hold, started, c, tab = c.content->activeTerminalId()] {
        TerminalSurfaceView *view = activeTabTerminal(c, hold->parentItem());
        if ((view && !view->screenText().trimmed().isEmpty()) || c.content->activeTerminalId() != tab ||
            std::chrono::steady_clock::now() - started > std::chrono::seconds(15))
            hold->deleteLater();
    });
    poll->start(100);
}

// A run's Watch: a terminal tab running `pellory run watch` on a run that is
// still going, so the watch (and its tab) stays open for the picture.
bool runWatchTerminal(TourContext &c) {
    c.content->sidebar()->cancelTerminate();
    if (c.liveRunId.isEmpty())
        return false;
    c.content->openRunInspect(c.liveRunId, c.liveRunWorkflow);
    auto *model = qobject_cast<RunInspectViewModel *>(c.content->screenModel());
    if (!model)
        return false;
    model->setDefer([](std::function<void()> work) { work(); });
    model->watchRun();
    if (c.content->destination().kind() != NavDestination::Kind::terminal)
        return false;
    holdUntilActiveTabText(c);
    return true;
}

std::function<bool(TourContext &)> paletteWith(const QString &seed) {
    return [seed](TourContext &c) {
        c.content->keyboard()->palette()->open(seed);
        return true;
    };
}

bool toastOnScreen(TourContext &c) {
    c.content->keyboard()->palette()->close();
    c.content->keyboard()->notifications().show(QStringLiteral("Run finished"),
                                                QStringLiteral("deploy-prod completed in 2m 14s."),
                                                GUINotificationLevel::success, false, 0);
    return true;
}

// `action` on a data screen's model once its first load has ended (the data
// screens tell of it through stateChanged).
template <typename Model>
bool dataScreenWith(TourContext &c, const QString &caseName, std::function<void(Model &)> action) {
    c.content->closeRunSnapshots();
    if (!c.content->navigate(caseName))
        return false;
    auto *model = qobject_cast<Model *>(c.content->screenModel());
    if (!model)
        return false;
    if (!model->isLoading()) {
        action(*model);
        return true;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(model, &Model::stateChanged, model, [model, action, connection] {
        if (model->isLoading())
            return;
        QObject::disconnect(*connection);
        action(*model);
    });
    return true;
}

// The prompts screen with the demo's review prompt selected, on its inputs.
bool promptsWithReview(TourContext &c) {
    return dataScreenWith<PromptsViewModel>(c, QStringLiteral("prompts"), [](PromptsViewModel &m) {
        m.requestSelection(QStringLiteral("review"));
        m.setTab(QStringLiteral("Inputs"));
    });
}

// The memory screen's recall mode with the hits of one query.
bool memoryRecall(TourContext &c) {
    return dataScreenWith<MemoryViewModel>(c, QStringLiteral("memory"), [](MemoryViewModel &m) {
        m.showRecall();
        m.setRecallQuery(QStringLiteral("review tone"));
        m.startRecall();
    });
}

// The SQL browser with the runs overview in the result grid.
bool sqlWithOverview(TourContext &c) {
    return dataScreenWith<SQLBrowserViewModel>(c, QStringLiteral("sql"), [](SQLBrowserViewModel &m) {
        m.setQueryText(QStringLiteral("SELECT run_id, workflow_name, status, score_count, mean_score\n"
                                      "FROM run_overview ORDER BY started_at_ms DESC"));
        m.runQuery();
    });
}

// The scores screen on the newest finished run (the demo's newest runs are
// still under way and have no evaluations yet), on the given tab.
std::function<bool(TourContext &)> scoresOfFinishedRun(QString tab) {
    return [tab](TourContext &c) {
        return dataScreenWith<ScoresViewModel>(c, QStringLiteral("scores"), [tab](ScoresViewModel &m) {
            m.setTab(tab);
            for (const RunSummary &run : m.runs())
                if (run.status == RunStatus::finished) {
                    m.chooseRun(QString::fromStdString(run.runId));
                    return;
                }
        });
    };
}

// The search screen with the demo's code hits for one query.
bool searchCode(TourContext &c) {
    c.content->closeRunSnapshots();
    if (!c.content->navigate(QStringLiteral("search")))
        return false;
    auto *model = qobject_cast<SearchViewModel *>(c.content->screenModel());
    if (!model)
        return false;
    model->setQuery(QStringLiteral("review"));
    model->submit();
    return true;
}

// The tickets screen in Neovim mode: the selected ticket in the embedded
// Neovim. The user's setting comes back when the stop is done.
bool ticketsVimModeBefore = false;

bool ticketsInNeovim(TourContext &c) {
    AppSettings &settings = c.content->services().settings();
    const QString key = QString::fromLatin1(SettingsKey::vimModeEnabled);
    ticketsVimModeBefore = settings.boolValue(key);
    settings.setValue(key, true);
    return navigateTo(QStringLiteral("tickets"))(c);
}

void ticketsNeovimDone(TourContext &c) {
    c.content->services().settings().setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), ticketsVimModeBefore);
}

// The footer with its setting on; the user's setting comes back at quit.
bool footerOn(TourContext &c) {
    AppSettings &settings = c.content->services().settings();
    const bool before = settings.shortcutCheatSheetFooterEnabled();
    settings.setShortcutCheatSheetFooterEnabled(true);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &settings,
                     [&settings, before] { settings.setShortcutCheatSheetFooterEnabled(before); });
    for (const auto &toast : c.content->keyboard()->notifications().toasts())
        c.content->keyboard()->notifications().dismiss(toast.id);
    return true;
}

// The terminal on the workspace folder with `ls` typed at its shell's prompt.
// A hidden item marked busy holds the picture until the listing (the demo's
// README.md) is on screen.
bool terminalWithListing(TourContext &c) {
    c.content->openTerminal(c.content->tabs()->ensureTerminalTab());
    auto *hold = new QQuickItem(c.window->contentItem());
    hold->setProperty("busy", true);
    auto *poll = new QTimer(hold);
    const auto started = std::chrono::steady_clock::now();
    const auto limit = TourRunner::scaledLimit(std::chrono::seconds(60));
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
    SessionStore *store = c.content->sessionStore();
    TerminalWorkspace *workspace = store ? store->liveWorkspace(c.content->activeTerminalId()) : nullptr;
    const auto surface = workspace ? workspace->layout().firstSurfaceId() : std::nullopt;
    TerminalView *terminal = surface ? findTerminalFor(root, surface->text()) : nullptr;
    return terminal ? terminal->surfaceView() : nullptr;
}

// The settings screen with the recorder of one shortcut row recording (the
// row scrolled into view as the keyboard focus reaches it).
KeyboardShortcutRecorder *settingsRecorder(TourContext &c) {
    QQuickItem *button = findItem(c.window->contentItem(), QStringLiteral("settings.shortcuts.recorder.newTerminal"));
    return button ? button->property("recorder").value<KeyboardShortcutRecorder *>() : nullptr;
}

bool settingsRecording(TourContext &c) {
    if (!c.content->navigate(QStringLiteral("settings")))
        return false;
    QQuickItem *row = findItem(c.window->contentItem(), QStringLiteral("settings.shortcuts.newTerminal"));
    KeyboardShortcutRecorder *recorder = settingsRecorder(c);
    if (!row || !recorder)
        return false;
    row->forceActiveFocus();
    recorder->startRecording();
    return true;
}

void settingsRecordingDone(TourContext &c) {
    if (KeyboardShortcutRecorder *recorder = settingsRecorder(c))
        recorder->stopRecording();
}

// Holds the picture (a hidden busy item) until `ready` holds, at most 60 s
// (longer on a loaded machine).
void holdUntil(TourContext &c, std::function<bool(QQuickItem *root)> ready) {
    auto *hold = new QQuickItem(c.window->contentItem());
    hold->setProperty("busy", true);
    auto *poll = new QTimer(hold);
    const auto started = std::chrono::steady_clock::now();
    const auto limit = TourRunner::scaledLimit(std::chrono::seconds(60));
    QObject::connect(poll, &QTimer::timeout, hold, [hold, started, limit, ready] {
        if (ready(hold->parentItem()) || std::chrono::steady_clock::now() - started > limit)
            hold->deleteLater();
    });
    poll->start(100);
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
    SessionStore *store = c.content->sessionStore();
    if (!store)
        return nullptr;
    if (terminalId.isEmpty() || !store->terminalWorkspaces().contains(terminalId))
        terminalId = store->addTerminal(std::nullopt, c.workspacePath, std::nullopt, std::nullopt, std::nullopt);
    c.content->openTerminal(terminalId);
    return store->ensureTerminalWorkspace(terminalId);
}

// A terminal tab whose shell lives in the session daemon.
bool terminalTab(TourContext &c) {
    TerminalWorkspace *workspace = tourTerminalTab(c);
    if (!workspace)
        return false;
    const SurfaceID root = *workspace->layout().firstSurfaceId();
    holdUntil(c, [root](QQuickItem *item) { return terminalShowsText(item, root); });
    return true;
}

// The same tab split right with a second shell.
bool terminalTabSplit(TourContext &c) {
    TerminalWorkspace *workspace = tourTerminalTab(c);
    if (!workspace)
        return false;
    workspace->focusSurface(*workspace->layout().firstSurfaceId());
    const SurfaceID added = workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::horizontal);
    holdUntil(c, [added](QQuickItem *item) { return terminalShowsText(item, added); });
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

// A run that has ended on its live screen: the header's state follows the
// run's status and the clock stands at the run's end.
bool liveRunEnded(TourContext &c) {
    if (c.endedRunId.isEmpty())
        return false;
    c.content->openLiveRun(c.endedRunId);
    QPointer<LiveRunViewModel> model(qobject_cast<LiveRunViewModel *>(c.content->screenModel()));
    if (!model)
        return true;
    holdUntil(c, [model](QQuickItem *) {
        return !model || (model->store()->runHasEnded() && model->store()->tree() &&
                          model->header()->property("runStateLabel").toString() != QLatin1String("Running"));
    });
    return true;
}

// A terminal tab of its own, focused on its first surface.
TerminalWorkspace *freshTerminalTab(TourContext &c) {
    SessionStore *store = c.content->sessionStore();
    if (!store)
        return nullptr;
    const QString id = store->addTerminal(std::nullopt, c.workspacePath, std::nullopt, std::nullopt, std::nullopt);
    c.content->openTerminal(id);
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
    holdUntil(c, [surface, typed = false, paged = false](QQuickItem *root) mutable {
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
    holdUntil(c, [bottom, started = false](QQuickItem *root) mutable {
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

// The live run of a run that is still going, with the header's status pill
// menu open once the pill is on screen. Until the destination has its screen
// the stop shows the router's state for it.
bool liveRunStatusMenu(TourContext &c) {
    if (c.liveRunId.isEmpty())
        return false;
    c.content->openLiveRun(c.liveRunId);
    if (detailScreenSource(NavDestination::Kind::liveRun).isEmpty())
        return true;
    holdUntil(c, [](QQuickItem *root) {
        QQuickItem *screen = findItem(root, QStringLiteral("view.liveRun"));
        QQuickItem *pill = screen ? findItem(screen, QStringLiteral("runstatus.pill")) : nullptr;
        if (!pill || !pill->isVisible())
            return false;
        QMetaObject::invokeMethod(pill, "openMenu");
        return true;
    });
    return true;
}

// The demo's active run on its live screen once the tree holds one of the
// tasks `nodeKeys` (the first found): that task selected, the inspector on
// `tab`, then `more` (a scrub) done. The stop holds a moment longer so the
// tab's content arrives, and gives up on the tasks once the tree has been
// there a while without them.
std::function<bool(TourContext &)> liveRunAt(QStringList nodeKeys, QString tab,
                                             std::function<void(LiveRunViewModel &)> more = {}) {
    return [nodeKeys, tab, more](TourContext &c) {
        if (c.liveRunId.isEmpty())
            return false;
        c.content->openLiveRun(c.liveRunId);
        QPointer<LiveRunViewModel> model(qobject_cast<LiveRunViewModel *>(c.content->screenModel()));
        if (!model)
            return false;
        model->store()->returnToLive();
        using Clock = std::chrono::steady_clock;
        struct Progress {
            std::optional<Clock::time_point> treeSeenAt;
            std::optional<Clock::time_point> selectedAt;
        };
        auto progress = std::make_shared<Progress>();
        holdUntil(c, [model, nodeKeys, tab, more, progress](QQuickItem *) {
            if (!model)
                return true;
            if (progress->selectedAt)
                return Clock::now() - *progress->selectedAt > std::chrono::milliseconds(2500);
            DevToolsStore *store = model->store();
            if (!store->tree())
                return false;
            if (!progress->treeSeenAt)
                progress->treeSeenAt = Clock::now();
            const DevToolsNode *node = nullptr;
            for (const QString &key : nodeKeys)
                if (!node)
                    node = LiveRunViewModel::findDeepLinkNode(store->tree().get(), key.toStdString());
            if (!node)
                return Clock::now() - *progress->treeSeenAt > std::chrono::seconds(8);
            store->selectNode(node->id);
            model->setSelectedTab(tab);
            if (more)
                more(*model);
            progress->selectedAt = Clock::now();
            return false;
        });
        return true;
    };
}

// A run the engine no longer knows: the run-not-found screen.
bool liveRunNotFound(TourContext &c) {
    c.content->openLiveRun(QStringLiteral("run-deleted-0042"));
    holdUntil(c, [](QQuickItem *root) {
        QQuickItem *screen = findItem(root, QStringLiteral("liveRun.runNotFound"));
        return screen && screen->isVisible();
    });
    return true;
}

int g_widthBeforeNarrow = 0;

// The same run in a window narrower than the live run's breakpoint, a node
// selected: the inspector as a card over the tree.
bool liveRunNarrow(TourContext &c) {
    if (c.liveRunId.isEmpty())
        return false;
    if (QQuickItem *screen = findItem(c.window->contentItem(), QStringLiteral("view.liveRun")))
        if (QQuickItem *pill = findItem(screen, QStringLiteral("runstatus.pill")))
            QMetaObject::invokeMethod(pill, "closeMenu");
    g_widthBeforeNarrow = c.window->width();
    c.window->setWidth(960);
    c.content->openLiveRun(c.liveRunId);
    if (detailScreenSource(NavDestination::Kind::liveRun).isEmpty())
        return true;
    const auto session = c.content->services().liveRuns().session(c.liveRunId.toStdString(), c.content->client());
    holdUntil(c, [store = QPointer<DevToolsStore>(session.store.get())](QQuickItem *) {
        if (!store || !store->tree() || store->tree()->children.empty())
            return false;
        store->selectNode(store->tree()->children.front()->id);
        return true;
    });
    return true;
}

void liveRunNarrowDone(TourContext &c) {
    if (g_widthBeforeNarrow > 0)
        c.window->setWidth(g_widthBeforeNarrow);
}

// A new terminal tab while its daemon session starts: the status panel. The
// daemon answers within milliseconds, so its answer is held back until the
// picture is taken.
bool nativeSessionStarting(TourContext &c) {
    SessionStore *store = c.content->sessionStore();
    if (!store)
        return false;
    store->holdNativeSessionResults(true);
    const QString id =
        store->addTerminal(QStringLiteral("Starting"), c.workspacePath, std::nullopt, std::nullopt, std::nullopt);
    c.content->openTerminal(id);
    return true;
}

// A browser tab whose start did not finish last time: its placeholder.
bool interruptedSurfaceStart(TourContext &c) {
    SessionStore *store = c.content->sessionStore();
    if (!store)
        return false;
    const QString id =
        store->addBrowser(QStringLiteral("Docs"), QStringLiteral("https://example.org"), c.workspacePath);
    TerminalWorkspace *workspace = store->ensureTerminalWorkspace(id);
    workspace->markStartInterrupted(workspace->rootSurface()->id);
    c.content->openTerminal(id);
    return true;
}

void nativeSessionStarted(TourContext &c) {
    if (SessionStore *store = c.content->sessionStore())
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
    holdUntil(c, [surface, input, shown, typed = false](QQuickItem *root) mutable {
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
    SessionStore *store = c.content->sessionStore();
    if (!store)
        return false;
    const QString id = store->addTerminal(QString::fromLatin1(kKeptShellTitle), c.workspacePath, std::nullopt,
                                          std::nullopt, std::nullopt);
    c.content->openTerminal(id);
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
    SessionStore *store = c.content->sessionStore();
    if (!store)
        return false;
    const auto &tabs = store->terminalTabs();
    const auto kept = std::find_if(tabs.begin(), tabs.end(), [](const TerminalWorkspaceRecord &tab) {
        return tab.title == QLatin1String(kKeptShellTitle);
    });
    if (kept == tabs.end())
        return false;
    const QString id = kept->terminalId;
    c.content->openTerminal(id);
    TerminalWorkspace *workspace = store->ensureTerminalWorkspace(id);
    if (!workspace)
        return false;
    typeAndHold(c, *workspace->layout().firstSurfaceId(), QStringLiteral("echo \"shell $$ in $PWD\"\r"),
                QRegularExpression(QStringLiteral("\\nshell [0-9]+ in ")));
    return true;
}

// The developer debug panel on its Metrics tab, opened by its shortcut action
// with the developer tools on (the user's setting comes back at quit); the
// panel's own test counter pressed three times and a test event emitted, so
// the core's ring shows what a developer's session would.
bool debugPanelMetrics(TourContext &c) {
    c.content->keyboard()->palette()->close();
    AppSettings &settings = c.content->services().settings();
    const bool before = settings.developerToolsEnabled();
    settings.setDeveloperToolsEnabled(true);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &settings,
                     [&settings, before] { settings.setDeveloperToolsEnabled(before); });
    if (!c.content->developerDebugPanelVisible())
        c.content->actions()->performShortcutAction(ShortcutAction::toggleDeveloperDebug);
    auto *panel = qobject_cast<DeveloperDebugPanelModel *>(c.content->developerDebugPanel());
    if (!panel)
        return false;
    panel->setSelectedTab(QStringLiteral("Metrics"));
    for (int i = 0; i < 3; ++i)
        panel->incrementTestCounter();
    panel->emitTestEvent();
    panel->forcePollNow();
    return true;
}

void debugPanelClosed(TourContext &c) { c.content->setDeveloperDebugPanelVisible(false); }

// The operator sidebar unfolded on the runs screen after "Snapshot", with
// the setting on (the user's choice comes back when the stop is done).
bool operatorSidebarSnapshot(TourContext &c) {
    c.content->keyboard()->palette()->close();
    AppSettings &settings = c.content->services().settings();
    const QString key = QString::fromLatin1(SettingsKey::guiControlSidebarEnabled);
    const bool before = settings.boolValue(key);
    settings.setValue(key, true);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &settings,
                     [&settings, key, before] { settings.setValue(key, before); });
    // A run tab open, as in a working session.
    if (SessionStore *store = c.content->sessionStore(); store && store->runTabs().empty() && !c.firstRunId.isEmpty())
        store->addRunTab(c.firstRunId, c.firstRunWorkflow);
    if (!c.content->navigate(QStringLiteral("runs")))
        return false;
    OperatorSidebarModel *sidebar = c.content->windowOperator()->sidebar();
    if (!sidebar)
        return false;
    sidebar->setExpanded(true);
    sidebar->postSnapshot();
    return true;
}

// "Quenlark TUI" pressed in the operator sidebar: the engine's text page in
// a terminal beside the panel.
bool operatorQuenlarkTUI(TourContext &c) {
    c.content->keyboard()->palette()->close();
    c.content->services().settings().setValue(QString::fromLatin1(SettingsKey::guiControlSidebarEnabled), true);
    OperatorSidebarModel *sidebar = c.content->windowOperator()->sidebar();
    if (!sidebar)
        return false;
    sidebar->setExpanded(true);
    sidebar->openQuenlarkTUI();
    return true;
}

void operatorSidebarDone(TourContext &c) {
    c.content->services().settings().setValue(QString::fromLatin1(SettingsKey::guiControlSidebarEnabled), false);
}

QString pinnedEngineVersionFile(const TourContext &c) {
    return QDir(c.workspacePath).filePath(QStringLiteral(".quenlark/quenlark-standin-version"));
}

// The engine-version banner with the stand-in reporting an engine older than
// the workbench needs, and the upgrader's status after Update was pressed.
bool versionUpgrade(TourContext &c) {
    c.content->keyboard()->palette()->close();
    QuenlarkClient *client = c.content->client();
    WindowOperator *windowOperator = c.content->windowOperator();
    if (!client || !windowOperator->upgradeAvailable())
        return false;
    QFile pinned(pinnedEngineVersionFile(c));
    if (!pinned.open(QIODevice::WriteOnly | QIODevice::Truncate) || pinned.write("0.15.2\n") < 0)
        return false;
    pinned.close();
    if (!c.content->navigate(QStringLiteral("dashboard")))
        return false;
    client->getOrchestratorVersion();
    // The probe answers within a moment; the banner shows once it has.
    QDeadlineTimer deadline(10000);
    while (!c.content->showVersionWarning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!c.content->showVersionWarning())
        return false;
    windowOperator->upgrade();
    return true;
}

void versionUpgradeDone(TourContext &c) {
    QFile::remove(pinnedEngineVersionFile(c));
    if (QuenlarkClient *client = c.content->client())
        client->getOrchestratorVersion();
}

// The triggers screen with its create form open and filled in.
bool triggersCreate(TourContext &c) {
    if (!c.content->navigate(QStringLiteral("triggers")))
        return false;
    auto *model = qobject_cast<TriggersViewModel *>(c.content->screenModel());
    if (!model)
        return false;
    model->toggleCreateForm();
    model->setNewPattern(QStringLiteral("30 6 * * 1-5"));
    model->setNewWorkflowPath(QStringLiteral(".quenlark/workflows/review.tsx"));
    return true;
}

// The palette's quick launch of the status board with a prompt: the
// confirmation sheet with the suggested inputs.
bool quickLaunchSheet(TourContext &c) {
    c.content->keyboard()->palette()->close();
    Workflow workflow;
    workflow.id = "status-board";
    workflow.name = "status-board";
    workflow.relativePath = ".quenlark/workflows/status-board.tsx";
    c.content->actions()->startQuickLaunch(workflow, QStringLiteral("failures of the deploy workflow"));
    return true;
}

void quickLaunchSheetDone(TourContext &c) { c.content->quickLaunch()->dismiss(); }

void triggersCreateDone(TourContext &c) {
    if (auto *model = qobject_cast<TriggersViewModel *>(c.content->screenModel()))
        model->cancelCreate();
}

// The first item at or under `item` whose name starts with `prefix`.
QQuickItem *findItemNamedFrom(QQuickItem *item, const QString &prefix) {
    if (item->objectName().startsWith(prefix) && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItemNamedFrom(child, prefix))
            return found;
    return nullptr;
}

// The plan node's diff with its long notes line scrolled sideways and part
// of it selected: the line becomes a selectable text as the pointer would
// make it, its scroll area moves on and a run of words is selected.
bool inspectorDiffLongLine(TourContext &c) {
    const auto go = liveRunAt({QStringLiteral("plan")}, QStringLiteral("diff"));
    if (!go(c))
        return false;
    holdUntil(c, [](QQuickItem *root) {
        QQuickItem *plain = nullptr;
        const std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (!plain && item->objectName() == QLatin1String("diffHunk.linePlain") &&
                item->property("text").toString().startsWith(QLatin1String("Notes:")))
                plain = item;
            for (QQuickItem *child : item->childItems())
                find(child);
        };
        find(root);
        if (!plain || !plain->parentItem() || !plain->parentItem()->parentItem())
            return false;
        QQuickItem *row = plain->parentItem()->parentItem();
        row->setProperty("live", true);
        QQuickItem *text = findItem(row, QStringLiteral("diffHunk.lineText"));
        if (!text || !text->parentItem() || !text->parentItem()->parentItem())
            return false;
        QQuickItem *scroller = text->parentItem()->parentItem();
        const QString line = text->property("text").toString();
        const qreal room = scroller->property("contentWidth").toReal() - scroller->width();
        if (room <= 0)
            return true;
        scroller->setProperty("contentX", std::min<qreal>(room, 320));
        // The tab's own scroll area down to the line.
        for (QQuickItem *up = row->parentItem(); up; up = up->parentItem()) {
            const qreal height = up->property("contentHeight").toReal();
            if (up->inherits("QQuickFlickable") && height > up->height() + 1) {
                up->setProperty("contentY", height - up->height());
                break;
            }
        }
        const int from = int(line.indexOf(QLatin1String("the request that arrives")));
        const int to = int(line.indexOf(QLatin1String("shutdown")) + 8);
        if (from > 0 && to > from) {
            text->forceActiveFocus();
            QMetaObject::invokeMethod(text, "select", Q_ARG(int, from), Q_ARG(int, to));
        }
        return true;
    });
    return true;
}

// The tour's terminal tab split in two: its pane rows under its sidebar row.
bool sidebarPanes(TourContext &c) {
    TerminalWorkspace *workspace = tourTerminalTab(c);
    if (!workspace)
        return false;
    if (workspace->layout().surfaceIds().size() < 2)
        workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::horizontal);
    holdUntil(c, [](QQuickItem *root) {
        QQuickItem *sidebar = findItem(root, QStringLiteral("sidebar"));
        return sidebar && findItemNamedFrom(sidebar, QStringLiteral("workspace.pane.")) != nullptr;
    });
    return true;
}

// "Rename surface" for the focused pane of that tab.
bool renameSurfaceDialog(TourContext &c) {
    TerminalWorkspace *workspace = tourTerminalTab(c);
    if (!workspace || !workspace->focusedSurfaceId())
        return false;
    c.content->sidebar()->beginRenameSurface(workspace->tabId(), workspace->focusedSurfaceId()->text());
    return true;
}

// The sign-in panel where no keyring answers: the note under it names the
// private file that keeps the refresh token. The panel is the sign-in stack's
// own (a store that finds a keyring falls back to the file's note, so the
// picture shows the note either way), over the window while the stop lasts.
struct SignInPicture {
    std::unique_ptr<RemoteSignInStack> stack;
    QPointer<QQuickItem> panel;
};
SignInPicture &signInPicture() {
    static SignInPicture picture;
    return picture;
}

bool signInFileStore(TourContext &c) {
    QQmlEngine *engine = qmlEngine(c.window->contentItem());
    if (!engine) {
        for (QQuickItem *child : c.window->contentItem()->childItems())
            if ((engine = qmlEngine(child)))
                break;
    }
    if (!engine)
        return false;
    SignInPicture &picture = signInPicture();
    picture.stack = RemoteSignInStack::build(QUrl(QStringLiteral("http://127.0.0.1:9")), std::nullopt,
                                             QDateTime::currentDateTimeUtc());
    if (picture.stack->model->storageNote().isEmpty()) {
        FileTokenStore file(FileTokenStore::defaultPath());
        picture.stack->model->setStorageNote(tokenStorageNote(file));
    }
    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport Quenlark.Theme\nimport Quenlark.Remote\n"
                      "Rectangle { objectName: \"tour.signIn\"; color: Theme.surface1; z: 1000\n"
                      "  required property AuthViewModel model\n"
                      "  SignInView { anchors.centerIn: parent; width: 480; model: parent.model } }\n",
                      QUrl(QStringLiteral("qrc:/tour/SignInPicture.qml")));
    QObject *made = component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(picture.stack->model.get())}});
    auto *panel = qobject_cast<QQuickItem *>(made);
    if (!panel) {
        delete made;
        return false;
    }
    panel->setParentItem(c.window->contentItem());
    panel->setSize(c.window->contentItem()->size());
    picture.panel = panel;
    return true;
}

void signInFileStoreDone(TourContext &) {
    SignInPicture &picture = signInPicture();
    delete picture.panel.data();
    picture.stack.reset();
}

} // namespace

std::vector<TourStop> tourStops() {
    return {
        {"home", navigateTo("home")},
        {"dashboard", navigateTo("dashboard")},
        {"dashboard-landings", dashboardTab(QStringLiteral("Landings"))},
        {"vcs-dashboard", navigateTo("vcsDashboard")},
        {"agents", navigateTo("agents")},
        {"changes", changesWith([](ChangesViewModel &m) { m.selectDetailTab(QStringLiteral("Diff")); })},
        {"changes-working-copy", changesWith([](ChangesViewModel &m) { m.selectMode(QStringLiteral("Status")); })},
        {"runs", navigateTo("runs")},
        {"runs-expanded-gate",
         runsWith([](RunsViewModel &m) { m.toggleExpansion(runWithStatus(m, RunStatus::waitingApproval)); })},
        {"runs-cancel-dialog",
         runsWith([](RunsViewModel &m) { m.requestCancel(runWithStatus(m, RunStatus::running)); })},
        {"run-snapshots-sheet", runSnapshotsSheet},
        {"snapshots", navigateTo("snapshots")},
        {"workflows", workflowsWith(QStringLiteral("release-notes"), [](WorkflowsViewModel &) {})},
        {"workflows-launch", workflowsWith(QStringLiteral("deploy"),
                                           [](WorkflowsViewModel &m) {
                                               m.setTab(QStringLiteral("Launch"));
                                               m.setLaunchInput(QStringLiteral("environment"),
                                                                QStringLiteral("staging"));
                                               m.startDoctor();
                                           })},
        {"workflows-runs",
         workflowsWith(QStringLiteral("review"), [](WorkflowsViewModel &m) { m.setTab(QStringLiteral("Runs")); })},
        {"workflows-app",
         workflowsWith(QStringLiteral("status-board"), [](WorkflowsViewModel &m) { m.setTab(QStringLiteral("App")); })},
        {"quick-launch-sheet", quickLaunchSheet, quickLaunchSheetDone},
        {"triggers", navigateTo("triggers")},
        {"triggers-create", triggersCreate, triggersCreateDone},
        {"pellory-workflows", navigateTo("pelloryWorkflows")},
        {"approvals", navigateTo("approvals")},
        {"approvals-history", approvalsIn(true, [](ApprovalsViewModel &) {})},
        {"approvals-deny-dialog", approvalsIn(false, [](ApprovalsViewModel &m) { m.requestDenySelected(); }),
         [](TourContext &c) {
             if (auto *m = qobject_cast<ApprovalsViewModel *>(c.content->screenModel()))
                 m->cancelDeny();
         }},
        {"prompts", promptsWithReview},
        {"scores", scoresOfFinishedRun(QStringLiteral("Summary"))},
        {"scores-metrics", scoresOfFinishedRun(QStringLiteral("Metrics"))},
        {"memory", navigateTo("memory")},
        {"memory-recall", memoryRecall},
        {"search", searchCode},
        {"sql", sqlWithOverview},
        {"landings", landingOn(3, QStringLiteral("Info"))},
        {"landing-diff", landingOn(1, QStringLiteral("Diff"))},
        {"tickets", navigateTo("tickets")},
        {"tickets-vim", ticketsInNeovim, ticketsNeovimDone},
        {"issues", hostedScreen<IssuesViewModel>(
                       "issues", [](IssuesViewModel &m) { m.selectIssue(QStringLiteral("iss_7f3a9c")); })},
        {"terminal", terminalWithListing},
        {"terminal-command",
         [](TourContext &c) { return c.content->openTerminalCommand("bash", c.workspacePath, "Shell"), true; }},
        {"live-run",
         liveRunAt({QStringLiteral("implement"), QStringLiteral("gather-context")}, QStringLiteral("logs"))},
        {"live-run-output", liveRunAt({QStringLiteral("plan")}, QStringLiteral("output"))},
        {"live-run-diff", liveRunAt({QStringLiteral("plan")}, QStringLiteral("diff"))},
        {"inspector-diff-long-line", inspectorDiffLongLine},
        {"live-run-historical",
         liveRunAt({QStringLiteral("plan")}, QStringLiteral("output"),
                   [](LiveRunViewModel &m) {
                       const std::int64_t latest = m.store()->latestFrameNo();
                       if (latest >= 2)
                           m.store()->scrub(latest / 2);
                   }),
         [](TourContext &c) {
             if (auto *m = qobject_cast<LiveRunViewModel *>(c.content->screenModel()))
                 m->store()->returnToLive();
         }},
        {"live-run-not-found", liveRunNotFound},
        {"live-run-status-menu", liveRunStatusMenu},
        {"live-run-narrow", liveRunNarrow, liveRunNarrowDone},
        {"run-inspect", firstRunInspect},
        {"run-inspect-dag", inspectWith([](RunInspectViewModel &m) {
             m.setMode(QStringLiteral("DAG"));
             m.setSelectedTaskIndex(1);
         })},
        {"run-inspect-node-sheet", inspectWith([](RunInspectViewModel &m) {
             m.setMode(QStringLiteral("List"));
             m.inspectTask(1);
         })},
        {"workspaces", navigateTo("workspaces")},
        {"workspaces-snapshots", workspacesSnapshots},
        {"logs", navigateTo("logs")},
        {"debug-panel-metrics", debugPanelMetrics, debugPanelClosed},
        {"operator-sidebar", operatorSidebarSnapshot, operatorSidebarDone},
        {"operator-quenlark-tui", operatorQuenlarkTUI, operatorSidebarDone},
        {"version-upgrade", versionUpgrade, versionUpgradeDone},
        {"settings", navigateTo("settings")},
        {"sign-in-file-store", signInFileStore, signInFileStoreDone},
        {"settings-recording", settingsRecording, settingsRecordingDone},
        {"palette-run", paletteByKey},
        {"palette-command-mode", paletteWith(QStringLiteral(">"))},
        {"palette-slash", paletteWith(QStringLiteral("/"))},
        {"palette-files", paletteWith(QStringLiteral("@"))},
        {"toast", toastOnScreen},
        {"shortcut-footer", footerOn},
        {"cheat-sheet", [](TourContext &c) { return c.content->keyboard()->toggleCheatSheet(), true; },
         [](TourContext &c) { c.content->keyboard()->cheatSheet()->close(); }},
        {"home-inline-palette",
         [](TourContext &c) {
             c.content->keyboard()->palette()->close();
             return c.content->navigate(QStringLiteral("home"));
         }},
        {"snapshots-selected", snapshotsWithSelection},
        {"sidebar-context-menu", sidebarContextMenu},
        {"terminate-confirmation", terminateConfirmation,
         [](TourContext &c) { c.content->sidebar()->cancelTerminate(); }},
        {"run-watch-terminal", runWatchTerminal},
        // The workspace stops share one terminal tab.
        {"terminal-tab", terminalTab},
        {"terminal-tab-split", terminalTabSplit},
        {"sidebar-panes", sidebarPanes},
        {"rename-surface", renameSurfaceDialog, [](TourContext &c) { c.content->sidebar()->cancelSurfaceRename(); }},
        {"terminal-tab-browser", terminalTabBrowser},
        {"terminal-tab-markdown", terminalTabMarkdown},
        {"terminal-native-starting", nativeSessionStarting, nativeSessionStarted},
        {"live-run-finished", liveRunEnded},
        {"terminal-scrollback", terminalScrollback},
        {"narrow-window-splits", narrowWindowSplits, narrowWindowSplitsDone},
        {"surface-start-interrupted", interruptedSurfaceStart},
        // The pair around a restart (scripts/demo starts the application again in between).
        {"terminal-before-restart", terminalBeforeRestart},
        {"terminal-reattached", terminalReattached, {}, true},
    };
}

} // namespace Quenlark
