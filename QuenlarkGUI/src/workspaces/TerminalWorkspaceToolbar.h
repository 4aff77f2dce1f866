#pragma once
// TerminalWorkspaceToolbar: the toolbar's view of one live terminal
// workspace. It follows the workspace's surfaces, order and focus and
// forwards a chip's click as focusSurface. Once the workspace is gone it
// lists nothing. Main thread.

#include "workspaces/ToolbarWorkspace.h"

#include <QPointer>

namespace Quenlark {

class TerminalWorkspace;

class TerminalWorkspaceToolbar final : public ToolbarWorkspace {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit TerminalWorkspaceToolbar(TerminalWorkspace *workspace, QObject *parent = nullptr);

    TerminalWorkspace *workspace() const { return m_workspace; }
    QVariantList orderedSurfaces() const override;
    QString focusedSurfaceId() const override;
    void focusSurface(const QString &surfaceId) override;

private:
    QPointer<TerminalWorkspace> m_workspace;
};

} // namespace Quenlark
