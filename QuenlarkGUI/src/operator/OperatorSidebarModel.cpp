/*
 * Drives the operator sidebar: it gathers state from the client, the store and the current
 * destination, and reports outcomes through appendMessage(). A screenshot runs in two halves:
 * captureScreenshot() encodes the window and parks the PNG in m_pendingScreenshot, then the picker
 * or the view's dialog answers and saveScreenshot() uses it up. A terminal capture resolves its
 * target first, then runs on the process pool and resumes in a coroutine. Both can finish after
 * the sidebar is gone, so their continuations hold a QPointer to it.
 */
#include "operator/OperatorSidebarModel.h"

#include "operator/PrivateFile.h"

#include "foundation/CategoryLogger.h"
#include "gateway/QuenlarkClient.h"
#include "process/ProcessThreadPool.h"
#include "terminal/TmuxHelpers.h"
#include "workspaces/SessionStore.h"
#include "workspaces/TerminalWorkspace.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace Quenlark {

namespace {

// Lines of scroll-back above the visible screen a capture reads.
constexpr int captureLines = 120;

// A window that is given but hidden yields null instead of falling back; the focused window and
// then the first visible Quick window are tried only when none was given.
QQuickWindow *screenshotWindow(QQuickWindow *given) {
    if (given)
        return given->isVisible() ? given : nullptr;
    if (auto *focused = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow()); focused && focused->isVisible())
        return focused;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible())
            return quick;
    return nullptr;
}

} // namespace

OperatorSidebarModel::OperatorSidebarModel(SessionStore *store, QuenlarkClient &client, NavDestination destination,
                                           Services services, bool expanded, QObject *parent)
    : QObject(parent), m_client(client), m_destination(std::move(destination)), m_services(std::move(services)),
      m_expanded(expanded), m_messages(new OperatorMessageList(this)) {
    // Filled in once here, so captureTerminal() can call capturePane without checking for an empty
    // function.
    if (!m_services.capturePane)
        m_services.capturePane = [](const std::string &socket, const std::string &session, int lines) {
            return tmuxCapturePane(socket, session, lines);
        };
    appendMessage(OperatorMessageRole::system, QString::fromLatin1(OperatorTexts::ready));
    connect(&m_client, &QuenlarkClient::cliAvailableChanged, this, &OperatorSidebarModel::statusChanged);
    connect(&m_client, &QuenlarkClient::isConnectedChanged, this, &OperatorSidebarModel::statusChanged);
    setStore(store);
}

// Drops the old store's connections first: a replaced store that lives on would otherwise keep
// raising statusChanged, and setting the same store twice would connect it twice. The closing
// signal makes the view read terminalCount again, which is 0 without a store.
void OperatorSidebarModel::setStore(SessionStore *store) {
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store)
        connect(m_store, &SessionStore::tabsChanged, this, &OperatorSidebarModel::statusChanged);
    emit statusChanged();
}

OperatorSidebarModel::~OperatorSidebarModel() = default;

void OperatorSidebarModel::setExpanded(bool expanded) {
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    // The service hears of the change before the signal goes out, and neither runs for an
    // unchanged value because of the early return.
    if (m_services.expandedChanged)
        m_services.expandedChanged(expanded);
    emit expandedChanged();
}

void OperatorSidebarModel::setDestination(const NavDestination &destination) {
    if (m_destination == destination)
        return;
    m_destination = destination;
    emit destinationChanged();
}

bool OperatorSidebarModel::cliAvailable() const { return m_client.cliAvailable(); }
bool OperatorSidebarModel::isConnected() const { return m_client.isConnected(); }
int OperatorSidebarModel::terminalCount() const { return m_store ? int(m_store->terminalTabs().size()) : 0; }

void OperatorSidebarModel::setInputText(const QString &text) {
    if (m_inputText == text)
        return;
    m_inputText = text;
    emit inputTextChanged();
}

void OperatorSidebarModel::appendMessage(OperatorMessageRole role, const QString &text) {
    m_messages->append(OperatorMessage{QUuid::createUuid(), role, text, QDateTime::currentDateTime()});
}

void OperatorSidebarModel::submitGoal() {
    const QString goal = m_inputText.trimmed();
    if (goal.isEmpty())
        return;
    // The goal is already a trimmed copy, so clearing the field here doesn't affect the two
    // messages below.
    setInputText(QString());
    appendMessage(OperatorMessageRole::user, goal);
    appendMessage(OperatorMessageRole::system, QString::fromLatin1(OperatorTexts::goalNotice) + goal);
}

QString OperatorSidebarModel::launchDirectory() const {
    const QString cwd = QString::fromStdString(m_client.cwd());
    return m_store ? operatorLaunchDirectory(m_store->terminalTabs(), cwd) : cwd;
}

void OperatorSidebarModel::launchTerminalCommand(const QString &binary, const QString &name) {
    if (m_services.navigate)
        m_services.navigate(NavDestination::terminalCommand(binary, launchDirectory(), name));
    appendMessage(OperatorMessageRole::system, QStringLiteral("Opened ") + name + QStringLiteral(" in a terminal."));
}

QString OperatorSidebarModel::appStateSnapshot() const {
    OperatorStateInput input;
    input.routeTitle = m_destination.title();
    input.cliAvailable = m_client.cliAvailable();
    input.isConnected = m_client.isConnected();
    if (m_store) {
        input.runTabCount = m_store->runTabs().size();
        input.terminalTabs = m_store->terminalTabs();
        if (m_destination.kind() == NavDestination::Kind::terminal) {
            const auto it = m_store->terminalWorkspaces().find(m_destination.first());
            // An entry may exist with a null workspace; shownSurfaces then stays unset and the
            // snapshot leaves that section out.
            if (it != m_store->terminalWorkspaces().end() && it->second)
                input.shownSurfaces = it->second->orderedSurfaces();
        }
    }
    return operatorSnapshotText(input);
}

void OperatorSidebarModel::postSnapshot() { appendMessage(OperatorMessageRole::agent, appStateSnapshot()); }

void OperatorSidebarModel::captureScreenshot(QQuickWindow *given) {
    QQuickWindow *window = screenshotWindow(given);
    if (!window) {
        appendMessage(OperatorMessageRole::system, QString::fromLatin1(OperatorTexts::noWindow));
        return;
    }
    // The content at the device pixel ratio, without the frame.
    const QImage image = window->grabWindow();
    // grabWindow() gives a null image when it can't render, which must be caught before encoding.
    if (image.isNull()) {
        appendMessage(OperatorMessageRole::system, QString::fromLatin1(OperatorTexts::noBuffer));
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty()) {
        appendMessage(OperatorMessageRole::system, QString::fromLatin1(OperatorTexts::noPng));
        return;
    }
    // Parked in the member because the location arrives later, through a callback or a slot; a new
    // capture replaces one that is still waiting.
    m_pendingScreenshot = std::move(png);
    const QString name = screenshotFileName(QDateTime::currentDateTimeUtc(), QUuid::createUuid());
    if (m_services.pickSaveFile) {
        // The picker may answer after the sidebar was destroyed; the QPointer is null by then and
        // the answer is dropped.
        QPointer self(this);
        m_services.pickSaveFile(name, [self](std::optional<QString> path) {
            if (self)
                self->saveScreenshot(path);
        });
        return;
    }
    emit saveFileRequested(name);
}

void OperatorSidebarModel::screenshotLocationChosen(const QUrl &file) {
    // A URL that isn't a local file becomes an empty path, which saveScreenshot() treats as a
    // cancellation.
    saveScreenshot(file.isLocalFile() ? std::optional(file.toLocalFile()) : std::nullopt);
}

void OperatorSidebarModel::screenshotLocationCancelled() { saveScreenshot(std::nullopt); }

void OperatorSidebarModel::saveScreenshot(const std::optional<QString> &path) {
    // Only the first answer to a dialog counts: a second accept or cancel finds nothing pending
    // and posts no message.
    if (!m_pendingScreenshot)
        return;
    const QByteArray png = std::move(*m_pendingScreenshot);
    // Moving the bytes out leaves the optional engaged, so without the reset a later answer would
    // pass the check above with a moved-from array.
    m_pendingScreenshot.reset();
    if (!path || path->isEmpty()) {
        appendMessage(OperatorMessageRole::system, QString::fromLatin1(OperatorTexts::screenshotCanceled));
        return;
    }
    if (const auto written = writePrivateFile(*path, png); !written) {
        // The failure goes to the log file's category as well as the sidebar, both with the
        // writer's own error text.
        CategoryLogger::ui().log(LogLevel::error, "Screenshot save failed", {{"error", written.error().toStdString()}});
        appendMessage(OperatorMessageRole::system, QString::fromLatin1(OperatorTexts::saveFailed) + written.error());
        return;
    }
    appendMessage(OperatorMessageRole::agent, QString::fromLatin1(OperatorTexts::screenshotSaved) + *path);
}

void OperatorSidebarModel::captureFocusedTerminal() {
    if (m_destination.kind() != NavDestination::Kind::terminal) {
        appendMessage(OperatorMessageRole::system, QString::fromLatin1(OperatorTexts::noTerminalShown));
        return;
    }
    TerminalWorkspace *workspace = nullptr;
    if (m_store) {
        const auto it = m_store->terminalWorkspaces().find(m_destination.first());
        if (it != m_store->terminalWorkspaces().end())
            workspace = it->second;
    }
    // Covers three cases alike: no store, no entry for the shown terminal, and an entry whose
    // workspace is null.
    if (!workspace) {
        appendMessage(OperatorMessageRole::system, QString::fromLatin1(OperatorTexts::workspaceNotReady));
        return;
    }
    auto target =
        terminalCaptureTarget(workspace->focusedSurfaceId(), workspace->surfaces(), workspace->orderedSurfaces());
    if (!target) {
        appendMessage(OperatorMessageRole::system, target.error());
        return;
    }
    captureTerminal(std::move(*target));
}

// Takes the target by value because the coroutine outlives the caller's local variable. The flag
// is raised before the work is queued, so a view bound to capturingTerminal sees the capture from
// its start.
QCoro::Task<> OperatorSidebarModel::captureTerminal(TerminalCaptureTarget target) {
    QPointer self(this);
    m_capturingTerminal = true;
    emit capturingTerminalChanged();
    // The lambda owns copies of the function and both names and doesn't touch the sidebar, so the
    // pool thread can finish even if the sidebar is destroyed meanwhile.
    auto capture = QtConcurrent::run(
        processThreadPool(),
        [capturePane = m_services.capturePane, socket = target.socketName.toStdString(),
         session = target.sessionName.toStdString()] { return capturePane(socket, session, captureLines); });
    const std::expected<std::string, TmuxControllerError> result = co_await capture;
    // The sidebar may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    const OperatorMessageText message = terminalCaptureMessage(result);
    appendMessage(message.role, message.text);
    // The message is already in the log when the flag drops and the finished signal goes out, so
    // whoever waits for either can read the result at once.
    m_capturingTerminal = false;
    emit capturingTerminalChanged();
    emit terminalCaptureFinished();
}

} // namespace Quenlark
