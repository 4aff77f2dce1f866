#pragma once
// WindowTabList: the window's tabs kept in memory: terminal tabs (title,
// working directory, command, pin) and run tabs, newest first, listed in the
// sidebar as one folder per working directory and a "Runs" folder. Stands in
// for the persistent session store behind the same seam; nothing is saved.
// Main thread.

#include "shell/WindowTabs.h"

#include <chrono>

namespace Quenlark {

class WindowTabList final : public WindowTabs {
    Q_OBJECT

public:
    explicit WindowTabList(QString workingDirectory, QObject *parent = nullptr);

    QString workingDirectory() const override { return m_workingDirectory; }
    std::optional<QString> terminalWorkingDirectory(const QString &terminalId) const override;
    std::optional<QString> terminalTitle(const QString &terminalId) const override;
    std::optional<QString> terminalCommand(const QString &terminalId) const override;

    QString addTerminal(const QString &title, const QString &workingDirectory, const QString &command) override;
    QString addBrowser(const QString &workingDirectory) override;
    QString launchExternalAgent(const QString &title, const QString &binary, const QString &workingDirectory) override;
    QString ensureTerminalTab() override;

    std::vector<SidebarEntry> sidebarWorkspaces(const QString &query) const override;
    std::vector<SidebarFolder> sidebarFolders(const QString &query) const override;

    void terminateTerminal(const QString &terminalId) override;
    bool restartTerminal(const QString &terminalId) override;
    bool hasTerminalSurface(const QString &terminalId) const override;
    void togglePinned(const QString &terminalId) override;
    void renameTerminal(const QString &terminalId, const QString &title) override;
    bool canResumeExternalAgent(const QString &) const override { return false; }
    void resumeExternalAgent(const QString &) override {}
    std::optional<QString> attachCommand(const QString &) const override { return std::nullopt; }

    void addRunTab(const QString &runId, const std::optional<QString> &title,
                   const std::optional<QString> &preview) override;
    void closeRunTab(const QString &runId) override;
    void syncRunTabs(const std::vector<RunSummary> &runs) override;
    void updateRunTab(const RunSummary &run) override;
    std::vector<RunTab> runTabs() const override;

    // Bumped by restartTerminal: a terminal's view starts its program anew
    // when this changes.
    int restartGeneration(const QString &terminalId) const;

private:
    using Clock = std::chrono::system_clock;
    struct TerminalTab {
        QString id;
        QString title;
        QString workingDirectory;
        QString command;
        bool isPinned = false;
        bool isBrowser = false;
        int restarts = 0;
        Clock::time_point stamp;
    };
    struct RunTabRow {
        QString runId;
        QString title;
        QString preview;
        Clock::time_point stamp;
    };

    TerminalTab *findTerminal(const QString &terminalId);
    const TerminalTab *findTerminal(const QString &terminalId) const;
    QString addTab(TerminalTab tab);

    QString m_workingDirectory;
    std::vector<TerminalTab> m_terminals; // newest first
    std::vector<RunTabRow> m_runs;        // newest first
    int m_terminalsMade = 0;
};

// The run tab title: the workflow name, else "Run " and the first 8
// characters of the run id.
QString runTabTitle(const QString &runId, const std::optional<QString> &workflowName);
// "42s", "5m", "3h", "2d" from an age.
QString relativeAgeText(std::chrono::seconds age);

} // namespace Quenlark
