#pragma once
// The texts of the operator sidebar's captures: the app-state snapshot over
// the window's tabs and the shown terminal workspace, the suggested
// screenshot file name, the terminal surface a capture reads and the
// message a capture's outcome becomes. Pure; any thread.

#include "terminal/TmuxControllerError.h"
#include "workspaces/TerminalWorkspaceRecord.h"
#include "workspaces/WorkspaceSurface.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// Who a message of the sidebar's log comes from.
enum class OperatorMessageRole { user, agent, system };

struct OperatorMessageText {
    OperatorMessageRole role = OperatorMessageRole::system;
    QString text;
    bool operator==(const OperatorMessageText &) const = default;
};

// What the snapshot reads of the window.
struct OperatorStateInput {
    QString routeTitle;
    bool cliAvailable = false;
    bool isConnected = false;
    std::size_t runTabCount = 0;
    std::vector<TerminalWorkspaceRecord> terminalTabs;
    // The surfaces, in layout order, of the shown terminal's live workspace;
    // none when no terminal is shown or its workspace is not built yet.
    std::optional<QList<WorkspaceSurface>> shownSurfaces;
};

// Newline-joined lines: route, engine tool, server, runs, terminals, the
// first four terminal tabs, then the shown workspace's surface count and its
// first six surfaces.
QString operatorSnapshotText(const OperatorStateInput &input);

// Where the sidebar opens a tool: the first terminal tab's folder when it
// has one, else the engine client's.
QString operatorLaunchDirectory(const std::vector<TerminalWorkspaceRecord> &terminalTabs, const QString &clientCwd);

// "quenlark-gui-screenshot-2026-12-15T17-05-09Z-3f9a0c1e.png" (UTC).
QString screenshotFileName(const QDateTime &now, const QUuid &uuid);

// The tmux session a terminal capture reads.
struct TerminalCaptureTarget {
    QString socketName;
    QString sessionName;
    bool operator==(const TerminalCaptureTarget &) const = default;
};

// The focused surface when it is a terminal, else the first terminal in
// layout order; it must carry both tmux names. The failure is the system
// message to post.
std::expected<TerminalCaptureTarget, QString> terminalCaptureTarget(const std::optional<SurfaceID> &focused,
                                                                    const QHash<SurfaceID, WorkspaceSurface> &surfaces,
                                                                    const QList<WorkspaceSurface> &ordered);

// The message of a finished capture: the trimmed text, "Focused terminal is
// empty." or the failure.
OperatorMessageText terminalCaptureMessage(const std::expected<std::string, TmuxControllerError> &result);

namespace OperatorTexts {
inline constexpr char ready[] = "Ready for app control. Start a Quenlark run to inspect the app and act.";
inline constexpr char goalNotice[] =
    "Built-in chat has been removed. Open a terminal tab and launch your preferred agent CLI to run: ";
inline constexpr char noTerminalShown[] = "Open a terminal workspace first.";
inline constexpr char workspaceNotReady[] = "Terminal workspace is not ready yet.";
inline constexpr char noTmuxSurface[] = "No tmux-backed terminal surface is available.";
inline constexpr char captureFailed[] = "Terminal capture failed: ";
inline constexpr char terminalEmpty[] = "Focused terminal is empty.";
inline constexpr char noWindow[] = "No visible app window is available for screenshot capture.";
inline constexpr char noBuffer[] = "Could not allocate screenshot buffer.";
inline constexpr char noPng[] = "Could not encode screenshot PNG.";
inline constexpr char screenshotCanceled[] = "Screenshot capture canceled.";
inline constexpr char saveFailed[] = "Screenshot save failed: ";
inline constexpr char screenshotSaved[] = "Screenshot saved:\n";
inline constexpr char saveTitle[] = "Save Quenlark GUI screenshot";
inline constexpr char saveMessage[] = "Review screenshot contents before sharing.";
} // namespace OperatorTexts

} // namespace Quenlark
