#pragma once
// WindowTabs: what one main window asks of its session store: the
// workspace folder, its terminal and run tabs, the sidebar entries and
// folders, and the tab operations of the window's actions, sidebar and
// context menu. The window reaches its store only through this seam, so its
// actions are tested over a fake. `changed` is emitted after every change of
// what the sidebar lists. Main thread.

#include "models/RunSummary.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace Quenlark {

class TerminalWorkspace;

// One sidebar entry: a run tab or a terminal tab.
struct SidebarEntry {
    enum class Kind { run, terminal };
    QString id;
    Kind kind = Kind::terminal;
    std::optional<QString> terminalId; // terminal entries
    std::optional<QString> runId;      // run entries
    QString title;
    QString preview;
    QString timestamp; // relative age as the row shows it ("2m")
    bool isPinned = false;
    bool isUnread = false;
    std::optional<QString> workingDirectory;
    std::optional<QString> agentKind; // "claude", "codex", "gemini", "kimi"
    std::optional<QString> agentSessionId;

    friend bool operator==(const SidebarEntry &, const SidebarEntry &) = default;
};

// A folder of the sidebar with its entries and sub-folders.
struct SidebarFolder {
    QString id;
    QString name;
    QString path;
    std::vector<SidebarFolder> folders;
    std::vector<SidebarEntry> workspaces;

    friend bool operator==(const SidebarFolder &, const SidebarFolder &) = default;
};

class WindowTabs : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The workspace folder of the window.
    virtual QString workingDirectory() const = 0;
    // A terminal tab's own working directory, trimmed; none when empty or unknown.
    virtual std::optional<QString> terminalWorkingDirectory(const QString &terminalId) const = 0;
    // The title of the terminal tab with that id; none without such a tab.
    virtual std::optional<QString> terminalTitle(const QString &terminalId) const = 0;
    // The command a terminal tab runs (empty: the login shell); none without such a tab.
    virtual std::optional<QString> terminalCommand(const QString &terminalId) const = 0;

    // New tabs; each gives the new terminal tab's id.
    virtual QString addTerminal(const QString &title, const QString &workingDirectory, const QString &command) = 0;
    virtual QString addBrowser(const QString &workingDirectory) = 0;
    virtual QString launchExternalAgent(const QString &title, const QString &binary,
                                        const QString &workingDirectory) = 0;
    // The first terminal tab, or a new one when there is none.
    virtual QString ensureTerminalTab() = 0;
    // The live workspace of a terminal tab (its surfaces and splits), built
    // on first use; none without such a tab or where tabs hold no workspace.
    virtual TerminalWorkspace *terminalWorkspace(const QString &terminalId) {
        Q_UNUSED(terminalId);
        return nullptr;
    }

    // The workspace of a terminal tab only when it is already built (the
    // sidebar lists its panes); none otherwise.
    virtual TerminalWorkspace *liveTerminalWorkspace(const QString &terminalId) const {
        Q_UNUSED(terminalId);
        return nullptr;
    }

    // Entries whose title or preview contains the query (all for "").
    virtual std::vector<SidebarEntry> sidebarWorkspaces(const QString &query) const = 0;
    virtual std::vector<SidebarFolder> sidebarFolders(const QString &query) const = 0;

    // Terminal tab operations.
    virtual void terminateTerminal(const QString &terminalId) = 0;
    // False when no tab has that id or the tab has no terminal surface.
    virtual bool restartTerminal(const QString &terminalId) = 0;
    virtual bool hasTerminalSurface(const QString &terminalId) const = 0;
    virtual void togglePinned(const QString &terminalId) = 0;
    // Trims the title; a blank title changes nothing.
    virtual void renameTerminal(const QString &terminalId, const QString &title) = 0;
    virtual bool canResumeExternalAgent(const QString &terminalId) const = 0;
    virtual void resumeExternalAgent(const QString &terminalId) = 0;
    // A shell command that attaches to the tab's session; none when it has none.
    virtual std::optional<QString> attachCommand(const QString &terminalId) const = 0;

    // Run tabs: title "Run " + 8 characters of the id and preview "Workflow
    // run" when none are given; an existing tab of the run is brought forward.
    virtual void addRunTab(const QString &runId, const std::optional<QString> &title,
                           const std::optional<QString> &preview) = 0;
    virtual void closeRunTab(const QString &runId) = 0;
    // Adds run tabs for the active runs of the list.
    virtual void syncRunTabs(const std::vector<RunSummary> &runs) = 0;
    // Refreshes the title and preview of an existing tab of that run.
    virtual void updateRunTab(const RunSummary &run) = 0;
    // Open run tabs as (run id, title, preview).
    struct RunTab {
        QString runId;
        QString title;
        QString preview;
    };
    virtual std::vector<RunTab> runTabs() const = 0;

signals:
    void changed();
};

} // namespace Quenlark
