/*
 * Resolves one terminal id to its live workspace. Reading the property only looks the workspace
 * up, while obtain() has the store supply one and then pins it in a QPointer, which from then on
 * answers before the store is asked.
 */
#include "workspaces/TerminalWorkspaceRoute.h"

#include "workspaces/SessionStore.h"

#include <QQmlEngine>

namespace Quenlark {

QObject *TerminalWorkspaceRoute::storeObject() const { return m_store; }

void TerminalWorkspaceRoute::setStore(QObject *store) {
    // Null or an object of another type casts to null, which clears the store.
    auto *sessionStore = qobject_cast<SessionStore *>(store);
    if (m_store == sessionStore)
        return;
    m_store = sessionStore;
    emit storeChanged();
    emit workspaceChanged();
}

void TerminalWorkspaceRoute::setTerminalId(const QString &terminalId) {
    if (m_terminalId == terminalId)
        return;
    m_terminalId = terminalId;
    emit terminalIdChanged();
    emit workspaceChanged();
}

TerminalWorkspace *TerminalWorkspaceRoute::workspace() const {
    if (m_workspace)
        return m_workspace;
    if (!m_store)
        return nullptr;
    const auto &live = m_store->terminalWorkspaces();
    auto it = live.find(m_terminalId);
    return it == live.end() ? nullptr : it->second;
}

void TerminalWorkspaceRoute::obtain() {
    if (!m_store || m_terminalId.isEmpty())
        return;
    TerminalWorkspace *workspace = m_store->ensureTerminalWorkspace(m_terminalId);
    if (!workspace || workspace == m_workspace)
        return;
    // The store owns it; QML must not.
    QQmlEngine::setObjectOwnership(workspace, QQmlEngine::CppOwnership);
    // Done before workspaceChanged, so bindings that react to the signal find the engine already
    // set. An object with no QML engine skips this step.
    if (QQmlEngine *engine = qmlEngine(this))
        workspace->setWebViewEngine(engine);
    m_workspace = workspace;
    emit workspaceChanged();
}

} // namespace Quenlark
