/*
 * Presents a live workspace through the toolbar interface by relaying its signals and reading it
 * afresh on each call. No rows are cached, so a relayed signal is what tells QML to read again.
 * The workspace is held by QPointer, and every method checks it first.
 */
#include "workspaces/TerminalWorkspaceToolbar.h"

#include "workspaces/TerminalWorkspace.h"

namespace Quenlark {

TerminalWorkspaceToolbar::TerminalWorkspaceToolbar(TerminalWorkspace *workspace, QObject *parent)
    : ToolbarWorkspace(parent), m_workspace(workspace) {
    // A null workspace leaves an adapter with no connections, an empty list and no focus.
    if (!workspace)
        return;
    // Titles and subtitles change with the surfaces, the order with the layout.
    for (auto changed :
         {&TerminalWorkspace::surfacesChanged, &TerminalWorkspace::orderChanged, &TerminalWorkspace::layoutChanged})
        connect(workspace, changed, this, &ToolbarWorkspace::surfacesChanged);
    connect(workspace, &TerminalWorkspace::focusedSurfaceIdChanged, this, &ToolbarWorkspace::focusedSurfaceIdChanged);
    // Qt clears QPointers before it emits destroyed, so bindings that read again during these
    // signals already get the empty results.
    connect(workspace, &QObject::destroyed, this, [this] {
        emit surfacesChanged();
        emit focusedSurfaceIdChanged();
    });
}

QVariantList TerminalWorkspaceToolbar::orderedSurfaces() const {
    QVariantList rows;
    if (!m_workspace)
        return rows;
    for (const WorkspaceSurface &surface : m_workspace->orderedSurfaces())
        rows.append(QVariantMap{{QStringLiteral("id"), surface.id.text()},
                                {QStringLiteral("title"), surface.title},
                                {QStringLiteral("subtitle"), surface.subtitle}});
    return rows;
}

QString TerminalWorkspaceToolbar::focusedSurfaceId() const {
    return m_workspace ? m_workspace->focusedSurfaceIdText() : QString();
}

void TerminalWorkspaceToolbar::focusSurface(const QString &surfaceId) {
    if (m_workspace)
        m_workspace->focusSurface(surfaceId);
}

} // namespace Quenlark
