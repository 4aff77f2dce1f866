// The session store's terminal tabs: adding them, their live workspaces, the
// operations on an open tab and the daemon sessions of native terminals.
#include "workspaces/SessionStore.h"

#include "workspaces/NativeDaemonSessions.h"
#include "workspaces/SurfaceSessionHelpers.h"
#include "workspaces/TerminalCommandLines.h"

#include "foundation/AppSettings.h"
#include "foundation/CategoryLogger.h"
#include "gateway/LoginShellEnvironment.h"
#include "terminal/SessionController.h"
#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TmuxHelpers.h"

#include <QDir>

namespace Quenlark {

namespace {

std::optional<QString> trimmedOrNone(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    QString value = text->trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<std::string> utf8(const std::optional<QString> &text) {
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

} // namespace

std::optional<std::string> SessionStore::resolvedShell() const {
    std::optional<std::string> configured;
    if (m_deps.userDefaults) {
        const QVariant value = m_deps.userDefaults->value(QString::fromLatin1(SettingsKey::defaultShellPath));
        if (value.isValid())
            configured = value.toString().toStdString();
    }
    std::optional<std::string> login = passwdLoginShell();
    if (login) {
        QString text = QString::fromStdString(*login).trimmed();
        if (text.startsWith(u'~'))
            text = QDir::homePath() + text.mid(1);
        login = text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
    }
    return resolveDefaultShellPath(configured, m_deps.environment, login);
}

QString SessionStore::addTerminal(const std::optional<QString> &title, const std::optional<QString> &workingDirectory,
                                  const std::optional<QString> &command, const std::optional<QString> &runId,
                                  const std::optional<HijackBinding> &hijack) {
    const QUuid uuid = QUuid::createUuid();
    const QString terminalId = uuidText(uuid);
    const WorkspaceID workspaceId(uuid);
    registerWindow(workspaceId);
    const std::optional<QString> trimmedRunId = trimmedOrNone(runId);
    const bool chat = trimmedRunId.has_value() || hijack.has_value();
    makeSession(terminalId, chat ? Session::Kind::chat : Session::Kind::terminal);
    const QString directory = trimmedOrNone(workingDirectory).value_or(m_workingDirectory);
    const SurfaceID rootId;
    const QString tabTitle =
        trimmedOrNone(title).value_or(QStringLiteral("Terminal ") + QString::number(m_terminalTabs.size() + 1));

    const TimePointMs time = now();
    TerminalWorkspaceRecord r;
    r.terminalId = terminalId;
    r.title = tabTitle;
    r.preview = command.value_or(directory);
    r.timestamp = time;
    r.createdAt = time;
    r.workingDirectory = directory;
    r.command = command;
    r.backend = TerminalBackend::native;
    r.rootSurfaceId = rootId.text();
    r.runId = trimmedRunId;
    r.hijack = hijack;
    r.rootKind = WorkspaceSurfaceKind::terminal;
    m_terminalTabs.insert(m_terminalTabs.begin(), std::move(r));
    listsChanged();
    return terminalId;
}

QString SessionStore::addBrowser(const QString &title, const QString &urlString, const QString &workingDirectory) {
    const QUuid uuid = QUuid::createUuid();
    const QString terminalId = uuidText(uuid);
    registerWindow(WorkspaceID(uuid));
    const SurfaceID rootId;
    const QString directory = trimmedOrNone(workingDirectory).value_or(m_workingDirectory);
    const auto browsers = std::ranges::count_if(
        m_terminalTabs, [](const TerminalWorkspaceRecord &r) { return r.title.startsWith(QStringLiteral("Browser")); });
    const QString tabTitle = trimmedOrNone(title).value_or(QStringLiteral("Browser ") + QString::number(browsers + 1));
    const std::optional<QString> url = urlString.isEmpty() ? std::nullopt : std::optional<QString>(urlString);
    const TimePointMs time = now();
    TerminalWorkspaceRecord r;
    r.terminalId = terminalId;
    r.title = tabTitle;
    r.preview = url.value_or(QStringLiteral("Web browser"));
    r.timestamp = time;
    r.createdAt = time;
    r.workingDirectory = directory;
    r.backend = TerminalBackend::native;
    r.rootSurfaceId = rootId.text();
    r.rootKind = WorkspaceSurfaceKind::browser;
    r.browserURLString = url;
    m_terminalTabs.insert(m_terminalTabs.begin(), std::move(r));
    listsChanged();
    return terminalId;
}

TerminalWorkspace *SessionStore::ensureTerminalWorkspace(const QString &) { return nullptr; }

void SessionStore::terminalWorkspaceDidChange(TerminalWorkspace &workspace) {
    syncTerminalRecord(workspace);
    reconcileNativeSessions(workspace);
}

void SessionStore::syncTerminalRecord(TerminalWorkspace &) {}

void SessionStore::liveTitleAndPreview(const QString &, QString &, QString &) const {}

void SessionStore::renameLiveWorkspace(const QString &, const QString &) {}

bool SessionStore::hasTerminalSurface(const QString &terminalId) const {
    const auto *r = record(terminalId);
    if (!r)
        return false;
    if (r->snapshot)
        return std::ranges::any_of(r->snapshot->surfaces, [](const WorkspaceSurface &surface) {
            return surface.kind == WorkspaceSurfaceKind::terminal;
        });
    return r->rootKind == WorkspaceSurfaceKind::terminal;
}

bool SessionStore::restartTerminal(const QString &) { return false; }

std::optional<QString> SessionStore::terminalWorkingDirectory(const QString &terminalId) const {
    const auto *r = record(terminalId);
    return r ? trimmedOrNone(r->workingDirectory) : std::nullopt;
}

std::optional<QString> SessionStore::attachCommand(const QString &terminalId) const {
    const auto *r = record(terminalId);
    if (!r)
        return std::nullopt;
    if (r->backend != TerminalBackend::native) {
        const auto line = tmuxAttachCommand(utf8(r->tmuxSocketName), utf8(r->tmuxSessionName));
        return line ? std::optional<QString>(QString::fromStdString(*line)) : std::nullopt;
    }
    return nativeTerminalCommand(r->sessionId);
}

void SessionStore::terminateRecordSessions(const TerminalWorkspaceRecord &r) {
    if (r.snapshot) {
        if (r.backend == TerminalBackend::tmux)
            killTmuxSessions(r.snapshot->surfaces);
        else if (r.backend == TerminalBackend::native)
            terminateNativeSessions(r.snapshot->surfaces);
        return;
    }
    if (r.backend == TerminalBackend::tmux)
        tmuxKillSession(utf8(r.tmuxSocketName), utf8(r.tmuxSessionName));
    else if (r.backend == TerminalBackend::native && r.sessionId)
        terminateDaemonSession(*r.sessionId);
}

void SessionStore::terminateTerminal(const QString &terminalId) {
    if (const auto *r = record(terminalId))
        terminateRecordSessions(*r);
    std::erase_if(m_terminalTabs,
                  [&terminalId](const TerminalWorkspaceRecord &r) { return r.terminalId == terminalId; });
    removeSession(terminalId);
    m_workspaceWindowIds.erase(workspaceIdFor(terminalId));
    TerminalSurfaceRegistry::shared().unregister(terminalId);
    listsChanged();
}

void SessionStore::reconcileNativeSessions(TerminalWorkspace &) {}

void SessionStore::startNativeSession(const NativeSurfaceKey &, const std::optional<QString> &,
                                      const std::optional<QString> &) {}

void SessionStore::verifyNativeSession(const NativeSurfaceKey &, const QString &) {}

void SessionStore::applyNativeSessionReady(const NativeSurfaceKey &key, const QString &sessionId) {
    if (auto *r = record(key.terminalId)) {
        r->sessionId = sessionId;
        r->timestamp = now();
    }
    listsChanged();
}

void SessionStore::applyNativeSessionFailure(const NativeSurfaceKey &key, const QString &, bool keepSessionId) {
    if (auto *r = record(key.terminalId)) {
        if (!keepSessionId)
            r->sessionId.reset();
        r->timestamp = now();
    }
    listsChanged();
}

} // namespace Quenlark
