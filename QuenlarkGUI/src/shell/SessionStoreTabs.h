#pragma once
// SessionStoreTabs: the window's tabs as its actions and sidebar see them,
// over the window's session store (shared with the folder's other windows).
// Main thread.

#include "shell/WindowTabs.h"

#include <QPointer>

#include <memory>

namespace Quenlark {

class SessionStore;

class SessionStoreTabs final : public WindowTabs {
    Q_OBJECT

public:
    explicit SessionStoreTabs(std::shared_ptr<SessionStore> store, QObject *parent = nullptr);

    QString workingDirectory() const override;
    std::optional<QString> terminalWorkingDirectory(const QString &terminalId) const override;
    std::optional<QString> terminalTitle(const QString &terminalId) const override;
    std::optional<QString> terminalCommand(const QString &terminalId) const override;

    QString addTerminal(const QString &title, const QString &workingDirectory, const QString &command) override;
    QString addBrowser(const QString &workingDirectory) override;
    QString launchExternalAgent(const QString &title, const QString &binary, const QString &workingDirectory) override;
    QString ensureTerminalTab() override;
    TerminalWorkspace *terminalWorkspace(const QString &terminalId) override;
    TerminalWorkspace *liveTerminalWorkspace(const QString &terminalId) const override;

    std::vector<SidebarEntry> sidebarWorkspaces(const QString &query) const override;
    std::vector<SidebarFolder> sidebarFolders(const QString &query) const override;

    void terminateTerminal(const QString &terminalId) override;
    bool restartTerminal(const QString &terminalId) override;
    bool hasTerminalSurface(const QString &terminalId) const override;
    void togglePinned(const QString &terminalId) override;
    void renameTerminal(const QString &terminalId, const QString &title) override;
    bool canResumeExternalAgent(const QString &terminalId) const override;
    void resumeExternalAgent(const QString &terminalId) override;
    std::optional<QString> attachCommand(const QString &terminalId) const override;

    void addRunTab(const QString &runId, const std::optional<QString> &title,
                   const std::optional<QString> &preview) override;
    void closeRunTab(const QString &runId) override;
    void syncRunTabs(const std::vector<RunSummary> &runs) override;
    void updateRunTab(const RunSummary &run) override;
    std::vector<RunTab> runTabs() const override;

private:
    std::shared_ptr<SessionStore> m_store;
};

} // namespace Quenlark
