#include "shell/TourRunner.h"

#include "gateway/QuenlarkClient.h"
#include "models/RunSummary.h"
#include "shell/ContentViewModel.h"

#include <QQuickItem>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace Quenlark {

namespace {

ContentViewModel *contentOf(QQuickWindow *window) {
    return window ? qobject_cast<ContentViewModel *>(window->property("contentModel").value<QObject *>()) : nullptr;
}

struct TourRuns {
    QString firstId, firstWorkflow, liveId, liveWorkflow, endedId;
};

QCoro::Task<> loadTourRuns(QPointer<QuenlarkClient> client, QPointer<QObject> guard,
                           std::function<void(TourRuns)> done) {
    if (!client) {
        done({});
        co_return;
    }
    auto runs = co_await client->listRuns();
    if (!guard)
        co_return;
    if (!runs || runs->empty()) {
        done({});
        co_return;
    }
    const auto named = [](const RunSummary &run) {
        return std::pair(QString::fromStdString(run.runId), QString::fromStdString(run.workflowName.value_or("")));
    };
    const RunSummary *live = nullptr;
    for (RunStatus wanted : {RunStatus::waitingApproval, RunStatus::running}) {
        for (const RunSummary &run : *runs) {
            if (!live && run.status == wanted)
                live = &run;
        }
    }
    const RunSummary *ended = nullptr;
    for (RunStatus wanted : {RunStatus::finished, RunStatus::failed, RunStatus::cancelled}) {
        for (const RunSummary &run : *runs) {
            if (!ended && run.status == wanted)
                ended = &run;
        }
    }
    const auto [firstId, firstWorkflow] = named(runs->front());
    const auto [liveId, liveWorkflow] = named(live ? *live : runs->front());
    done(TourRuns{firstId, firstWorkflow, liveId, liveWorkflow,
                  ended ? QString::fromStdString(ended->runId) : QString()});
}

} // namespace

namespace {

// The watch the message handler feeds, and the handler it took over; a binding
// loop reaches the log by more than one road in the QML engine (some never
// pass its warnings signal), so the watch reads the messages themselves.
std::mutex watchMutex;
BindingLoopWatch *activeWatch = nullptr; // guarded by watchMutex
QtMessageHandler previousHandler = nullptr;

// Besides binding loops, the watch takes the engine's words for a component it
// refused to build: a file marked `pragma ComponentBehavior: Bound` cannot build
// a Loader's inline component or a list's header, footer, highlight or section
// delegate, and Qt 6.4 then only says so in the log and shows nothing.
bool tourWatchedMessage(const QString &message) {
    return message.contains(QLatin1String("Binding loop detected")) ||
           message.contains(QLatin1String("Cannot instantiate bound component")) ||
           message.contains(QLatin1String("Component is not ready"));
}

void watchMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (tourWatchedMessage(message)) {
        const std::lock_guard lock(watchMutex);
        if (activeWatch)
            activeWatch->record(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

BindingLoopWatch::BindingLoopWatch(QObject *parent) : QObject(parent) {
    const std::lock_guard lock(watchMutex);
    if (!activeWatch)
        previousHandler = qInstallMessageHandler(watchMessage);
    activeWatch = this;
}

BindingLoopWatch::~BindingLoopWatch() {
    const std::lock_guard lock(watchMutex);
    if (activeWatch == this) {
        activeWatch = nullptr;
        qInstallMessageHandler(previousHandler);
        previousHandler = nullptr;
    }
}

void BindingLoopWatch::record(const QString &message) { m_loops.push_back(message); }

QStringList BindingLoopWatch::take() {
    const std::lock_guard lock(watchMutex);
    return std::exchange(m_loops, {});
}

TourRunner::TourRunner(QQuickWindow *window, QString directory, std::vector<TourStop> stops, QObject *parent)
    : QObject(parent), m_window(window), m_bindingLoops(new BindingLoopWatch(this)), m_directory(directory),
      m_stops(std::move(stops)) {
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &TourRunner::poll);
    connect(window, &QQuickWindow::frameSwapped, this, [this] { ++m_framesSeen; });
}

std::chrono::milliseconds TourRunner::scaledLimit(std::chrono::milliseconds quiet) { return scaledTourLimit(quiet); }

bool TourRunner::isBusy(QQuickItem *root) {
    if (!root || !root->isVisible())
        return false;
    for (const char *name : {"loading", "isLoading", "busy", "running"}) {
        const QVariant value = root->property(name);
        // "running" counts only on busy indicators.
        if (qstrcmp(name, "running") == 0 && !root->inherits("QQuickBusyIndicator"))
            continue;
        if (value.typeId() == QMetaType::Bool && value.toBool())
            return true;
    }
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        if (isBusy(child))
            return true;
    return false;
}

void TourRunner::start() {
    m_directory.mkpath(".");
    // Wait for the window's content model, then for its start-up stage.
    auto *waiting = new QTimer(this);
    waiting->setInterval(50);
    const auto started = std::chrono::steady_clock::now();
    const auto limit = scaledLimit(stopLimit);
    connect(waiting, &QTimer::timeout, this, [this, waiting, started, limit] {
        ContentViewModel *content = contentOf(m_window);
        if (content && !content->bootstrap()->isLoading()) {
            waiting->deleteLater();
            begin(content);
        } else if (std::chrono::steady_clock::now() - started > limit) {
            waiting->deleteLater();
            std::fprintf(stderr, "tour: the main window did not appear\n");
            emit finished(int(m_stops.size()));
        }
    });
    waiting->start();
}

void TourRunner::begin(ContentViewModel *content) {
    m_context.window = m_window;
    m_context.screen = content;
    m_context.shell = content;
    m_context.holdUntilTerminalText = &holdUntilShownTerminalText;
    m_context.workspacePath = content->workspacePath();
    QPointer<TourRunner> self(this);
    loadTourRuns(content->client(), QPointer<QObject>(this), [self](TourRuns runs) {
        if (!self)
            return;
        self->m_context.firstRunId = runs.firstId;
        self->m_context.firstRunWorkflow = runs.firstWorkflow;
        self->m_context.liveRunId = runs.liveId;
        self->m_context.liveRunWorkflow = runs.liveWorkflow;
        self->m_context.endedRunId = runs.endedId;
        self->nextStop();
    });
}

void TourRunner::nextStop() {
    if (m_index >= m_stops.size()) {
        emit finished(m_failures);
        return;
    }
    const TourStop &stop = m_stops[m_index];
    m_stopStarted = std::chrono::steady_clock::now();
    m_stopLimit = scaledLimit(stopLimit);
    m_settledPolls = 0;
    m_framesSeen = 0;
    if (!m_context.screen || !stop.go(m_context)) {
        endStop(false, "the stop cannot be shown");
        return;
    }
    m_window->requestUpdate();
    m_poll.start();
}

void TourRunner::poll() {
    if (!m_window) {
        m_poll.stop();
        emit finished(m_failures + 1);
        return;
    }
    const bool settled = !isBusy(m_window->contentItem());
    m_settledPolls = settled ? m_settledPolls + 1 : 0;
    if (!settled || m_framesSeen == 0)
        m_window->requestUpdate();
    // Settled on several polls in a row and drawn at least once since.
    if (m_settledPolls >= 4 && m_framesSeen > 0) {
        m_poll.stop();
        endStop(true);
        return;
    }
    if (std::chrono::steady_clock::now() - m_stopStarted > m_stopLimit) {
        m_poll.stop();
        endStop(false, "did not settle in time");
    }
}

void TourRunner::endStop(bool ok, const QString &reason) {
    const TourStop &stop = m_stops[m_index];
    const QString file =
        m_directory.filePath(QStringLiteral("%1-%2.png").arg(m_index + 1, 2, 10, QChar('0')).arg(stop.name));
    if (ok && !m_window->grabWindow().save(file)) {
        ok = false;
        std::fprintf(stderr, "tour: %s: the picture could not be saved\n", qPrintable(stop.name));
    } else if (!ok) {
        std::fprintf(stderr, "tour: %s: %s\n", qPrintable(stop.name), qPrintable(reason));
    } else {
        std::printf("%s\n", qPrintable(file));
        std::fflush(stdout);
    }
    // A binding loop or a refused component met on the way here (the window's start counts to the
    // first stop) fails the stop; its picture is kept.
    if (const QStringList loops = m_bindingLoops->take(); !loops.isEmpty()) {
        for (const QString &loop : loops)
            std::fprintf(stderr, "tour: %s: %s\n", qPrintable(stop.name), qPrintable(loop));
        ok = false;
    }
    if (!ok)
        ++m_failures;
    if (stop.done)
        stop.done(m_context);
    ++m_index;
    QTimer::singleShot(0, this, &TourRunner::nextStop);
}

} // namespace Quenlark
