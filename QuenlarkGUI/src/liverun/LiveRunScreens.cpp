#include "liverun/LiveRunScreens.h"

#include "devtools/DevToolsStore.h"
#include "devtools/LiveRunSessionRegistry.h"
#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "liverun/LiveRunTreeExpansionStore.h"
#include "liverun/LiveRunTreeUITestHarnessModel.h"
#include "liverun/LiveRunViewModel.h"
#include "liverun/RunInspectorHost.h"
#include "liverun/TreeWalk.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

// One tree expansion store for every live run tree of the process.
LiveRunTreeExpansionStore &liveRunTreeExpansion() {
    static LiveRunTreeExpansionStore store;
    return store;
}

QObject *makeLiveRunScreenModel(const ScreenContext &context, const LiveRunScreenSwitches &switches) {
    ScreenWindowPointer shown(context.window);
    const QString runId = context.destination.first();
    const auto onClose = [shown] {
        if (shown)
            shown->setDestination(NavDestination(Kind::runs));
    };
    if (context.window.uiTesting() && switches.treeHarness) {
        LiveRunTreeUITestHarnessModel::Options options;
        options.fixture = switches.fixture;
        options.uiTesting = context.window.uiTesting();
        options.forcedLayout = switches.forcedLayout;
        options.settings = &context.window.appSettings();
        options.expansionStore = &liveRunTreeExpansion();
        return new LiveRunTreeUITestHarnessModel(context.client, runId, onClose, options,
                                                 context.window.windowObject());
    }

    LiveRunHooks hooks;
    // Hijack and watch open a terminal tab running the screen's command line.
    hooks.onOpenTerminalCommand = [shown](const QString &commandLine, const QString &workingDirectory,
                                          const QString &title) {
        if (shown)
            shown->openTerminalCommandTab(commandLine, workingDirectory, title);
    };
    hooks.onOpenWorkflow = [shown](const QString &workflow) {
        if (!shown)
            return;
        shown->setWorkflowsInitialID(workflow);
        shown->navigate(QStringLiteral("workflows"));
    };
    hooks.onOpenPrompt = [shown] {
        if (shown)
            shown->navigate(QStringLiteral("prompts"));
    };
    hooks.onRunSummaryRefreshed = [shown](const RunSummary &run) {
        if (shown)
            shown->updateRunTab(run);
    };
    // "Open History": the audit row's id on the clipboard, then the approvals screen.
    hooks.onOpenAuditHistory = [shown](const QString &rowId) {
        if (QClipboard *clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(rowId);
        }
        if (shown)
            shown->navigate(QStringLiteral("approvals"));
    };
    hooks.onClose = onClose;
    LiveRunServices services;
    services.settings = &context.window.appSettings();
    services.expansionStore = &liveRunTreeExpansion();
    services.uiTesting = context.window.uiTesting();
    services.forcedLayout = switches.forcedLayout;
    services.defaultDirectory = context.window.workspacePath();
    const RunInspectorHost host(context.window.liveRunSessions(), context.client, std::move(hooks), services);
    return host.makeScreen(runId, context.destination.optional(), context.window.windowObject());
}

// The harness's view when `model` is the harness the factory built; else none
// (the route's LiveRunView).
std::optional<QUrl> liveRunScreenSource(const QObject *model) {
    if (!qobject_cast<const LiveRunTreeUITestHarnessModel *>(model))
        return std::nullopt;
    return QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/LiveRun/LiveRunTreeUITestHarnessView.qml"));
}

std::optional<QString> liveRunKey(const NavDestination &destination, const ScreenPreselections &) {
    return QStringLiteral("live-run-") + destination.first() + u'-' +
           destination.optional().value_or(QStringLiteral("all"));
}

// A run that has ended on its live screen: the header's state follows the
// run's status and the clock stands at the run's end.
bool liveRunEnded(TourContext &c) {
    if (c.endedRunId.isEmpty())
        return false;
    c.screen->openLiveRun(c.endedRunId);
    QPointer<LiveRunViewModel> model(qobject_cast<LiveRunViewModel *>(c.screen->screenModel()));
    if (!model)
        return true;
    holdTourUntil(c, [model](QQuickItem *) {
        return !model || (model->store()->runHasEnded() && model->store()->tree() &&
                          model->header()->property("runStateLabel").toString() != QLatin1String("Running"));
    });
    return true;
}

// An ended run scrubbed back to its first frame as a user does it: the
// whole tree opened, then one frame back at a time, each before the rows
// the last one removed have faded, as Left held on the scrubber goes. The
// picture is taken once the first frame's tree is on screen and settled.
bool liveRunScrubBack(TourContext &c) {
    if (c.endedRunId.isEmpty())
        return false;
    c.screen->openLiveRun(c.endedRunId);
    QPointer<LiveRunViewModel> model(qobject_cast<LiveRunViewModel *>(c.screen->screenModel()));
    if (!model)
        return false;
    model->store()->returnToLive();
    using Clock = std::chrono::steady_clock;
    struct Progress {
        std::int64_t nextFrame = -1;
        std::optional<Clock::time_point> arrivedAt;
    };
    auto progress = std::make_shared<Progress>();
    const std::string runId = c.endedRunId.toStdString();
    holdTourUntil(c, [model, progress, runId](QQuickItem *) {
        if (!model)
            return true;
        DevToolsStore *store = model->store();
        if (progress->nextFrame < 0) {
            if (!store->tree() || !store->runHasEnded() || store->latestFrameNo() < 2)
                return false;
            LiveRunTreeExpansionStore::NodeIds open;
            walkTree(store->tree().get(), [&](const DevToolsNode &node, const std::vector<std::int64_t> &) {
                if (!node.children.empty())
                    open.insert(node.id);
            });
            liveRunTreeExpansion().expandAll(open, runId);
            progress->nextFrame = store->latestFrameNo() - 1;
            return false;
        }
        if (progress->nextFrame >= 1) {
            (void)store->scrub(progress->nextFrame--);
            return false;
        }
        if (!store->mode().historical || store->mode().frameNo != 1)
            return false;
        if (!progress->arrivedAt)
            progress->arrivedAt = Clock::now();
        return Clock::now() - *progress->arrivedAt > std::chrono::milliseconds(1500);
    });
    return true;
}

void liveRunScrubBackDone(TourContext &c) {
    if (auto *m = qobject_cast<LiveRunViewModel *>(c.screen->screenModel()))
        m->store()->returnToLive();
}

// The live run of a run that is still going, with the header's status pill
// menu open once the pill is on screen.
bool liveRunStatusMenu(TourContext &c) {
    if (c.liveRunId.isEmpty())
        return false;
    c.screen->openLiveRun(c.liveRunId);
    holdTourUntil(c, [](QQuickItem *root) {
        QQuickItem *screen = findTourItem(root, QStringLiteral("view.liveRun"));
        QQuickItem *pill = screen ? findTourItem(screen, QStringLiteral("runstatus.pill")) : nullptr;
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
        c.screen->openLiveRun(c.liveRunId);
        QPointer<LiveRunViewModel> model(qobject_cast<LiveRunViewModel *>(c.screen->screenModel()));
        if (!model)
            return false;
        model->store()->returnToLive();
        using Clock = std::chrono::steady_clock;
        struct Progress {
            std::optional<Clock::time_point> treeSeenAt;
            std::optional<Clock::time_point> selectedAt;
        };
        auto progress = std::make_shared<Progress>();
        holdTourUntil(c, [model, nodeKeys, tab, more, progress](QQuickItem *) {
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
    c.screen->openLiveRun(QStringLiteral("run-deleted-0042"));
    holdTourUntil(c, [](QQuickItem *root) {
        QQuickItem *screen = findTourItem(root, QStringLiteral("liveRun.runNotFound"));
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
    if (QQuickItem *screen = findTourItem(c.window->contentItem(), QStringLiteral("view.liveRun")))
        if (QQuickItem *pill = findTourItem(screen, QStringLiteral("runstatus.pill")))
            QMetaObject::invokeMethod(pill, "closeMenu");
    g_widthBeforeNarrow = c.window->width();
    c.window->setWidth(960);
    c.screen->openLiveRun(c.liveRunId);
    const auto session = c.screen->liveRunSessions().session(c.liveRunId.toStdString(), c.screen->client());
    holdTourUntil(c, [store = QPointer<DevToolsStore>(session.store.get())](QQuickItem *) {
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

// The plan node's diff with its long notes line scrolled sideways and part
// of it selected: the line becomes a selectable text as the pointer would
// make it, its scroll area moves on and a run of words is selected.
bool inspectorDiffLongLine(TourContext &c) {
    const auto go = liveRunAt({QStringLiteral("plan")}, QStringLiteral("diff"));
    if (!go(c))
        return false;
    holdTourUntil(c, [](QQuickItem *root) {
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
        QQuickItem *text = findTourItem(row, QStringLiteral("diffHunk.lineText"));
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

} // namespace

ScreenWiring liveRunScreens(const LiveRunScreenSwitches &switches) {
    return {
        .routes =
            {
                {Kind::liveRun, "view.liveRun", "RunInspectorView",
                 QUrl("qrc:/qt/qml/Quenlark/LiveRun/LiveRunView.qml"),
                 [switches](const ScreenContext &context) { return makeLiveRunScreenModel(context, switches); },
                 &liveRunScreenSource, &liveRunKey},
            },
        .tourStops =
            {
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
                     if (auto *m = qobject_cast<LiveRunViewModel *>(c.screen->screenModel()))
                         m->store()->returnToLive();
                 }},
                {"live-run-not-found", liveRunNotFound},
                {"live-run-status-menu", liveRunStatusMenu},
                {"live-run-narrow", liveRunNarrow, liveRunNarrowDone},
                {"live-run-finished", liveRunEnded},
                {"live-run-scrub-back", liveRunScrubBack, liveRunScrubBackDone},
            },
    };
}

} // namespace Quenlark
