#pragma once
// DeveloperDebugSnapshot: the application's state as labelled rows with a
// tone, built on demand for the debug panel's header, State and Logs tabs and
// the diagnostics document: where the window is, the engine connection, the
// session store's tabs and the log file's statistics. Also the developer-
// debug switch, the byte-size text the log viewer shares, and the trimming
// helper. Plain values; built on the main thread.

#include "commands/NavDestination.h"
#include "foundation/FileLogWriter.h"
#include "workspaces/RunTabRecords.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

class QuenlarkClient;
class SessionStore;

enum class DeveloperDebugTone { normal, good, warning, danger };

// "normal", "good", "warning" or "danger".
QString developerDebugToneText(DeveloperDebugTone tone);

struct DeveloperDebugStateRow {
    QString id; // equal to the label
    QString label;
    QString value;
    DeveloperDebugTone tone = DeveloperDebugTone::normal;

    static DeveloperDebugStateRow make(const QString &label, QString value,
                                       DeveloperDebugTone tone = DeveloperDebugTone::normal) {
        return {label, label, std::move(value), tone};
    }
    friend bool operator==(const DeveloperDebugStateRow &, const DeveloperDebugStateRow &) = default;
};

struct DeveloperDebugSessionSummary {
    QString id;
    QString title;
    QString preview;
    bool isActive = false;
    bool isRunning = false;
    int messageCount = 0;
    QString model;
    friend bool operator==(const DeveloperDebugSessionSummary &, const DeveloperDebugSessionSummary &) = default;
};

struct DeveloperDebugRunTabSummary {
    QString id; // the run id
    QString title;
    QString preview;
    friend bool operator==(const DeveloperDebugRunTabSummary &, const DeveloperDebugRunTabSummary &) = default;
};

struct DeveloperDebugMessageSummary {
    QString id;
    QString type;
    QString timestamp;
    QString preview;
    friend bool operator==(const DeveloperDebugMessageSummary &, const DeveloperDebugMessageSummary &) = default;
};

// What the snapshot reads of the engine gateway.
struct DeveloperDebugClientFacts {
    bool cliAvailable = false;
    bool isConnected = false;
    QString transport; // "none", "cli" or "http"
    bool serverReachable = false;
    QString cwd;
    std::optional<QString> serverURL;

    static DeveloperDebugClientFacts of(const QuenlarkClient &client);
};

struct DeveloperDebugSnapshot {
    Date capturedAt;
    QString destinationLabel;
    QString destinationDetails;
    std::vector<DeveloperDebugStateRow> appRows;
    std::vector<DeveloperDebugStateRow> sessionRows;
    std::vector<DeveloperDebugStateRow> logRows;
    std::vector<DeveloperDebugSessionSummary> sessions;
    std::vector<DeveloperDebugRunTabSummary> runTabs;
    std::vector<DeveloperDebugMessageSummary> recentMessages;

    // `debugGate` is the developer-debug switch of this process.
    static DeveloperDebugSnapshot build(const NavDestination &destination, const std::vector<RunWorkspace> &runTabs,
                                        std::size_t terminalTabCount, const DeveloperDebugClientFacts &client,
                                        const std::optional<LogFileStats> &logStats, Date capturedAt, bool debugGate);
    // The same over a window's store (none: no tabs) and gateway, with the
    // switch read from this process's environment and arguments.
    static DeveloperDebugSnapshot build(const NavDestination &destination, const SessionStore *store,
                                        const QuenlarkClient &client, const std::optional<LogFileStats> &logStats,
                                        Date capturedAt);

    // "terminal id=…", "liveRun run=… node=…" and the like; the case name
    // for destinations without a payload.
    static QString routeDescription(const NavDestination &destination);

    friend bool operator==(const DeveloperDebugSnapshot &, const DeveloperDebugSnapshot &) = default;
};

// The run tab as the State tab lists it: trimmed title (else "Run " and the
// run id's first 8 characters) and a one-line preview of at most 140
// characters and "...", "empty" when blank.
DeveloperDebugRunTabSummary developerDebugRunTabSummary(const RunWorkspace &tab);

// The developer-debug switch: an off argument wins, then QUENLARK_GUI_DEBUG
// (on or off values, any case, trimmed), then an on argument, else `fallback`.
bool isDeveloperDebugEnabled(const std::map<std::string, std::string> &environment, const QStringList &arguments,
                             bool fallback);

// "512 B", "1 KB" (whole KiB), "4.8 MB" (MiB with one decimal).
QString formatByteCount(std::int64_t bytes);

// The text trimmed of white space and line breaks; none when nothing is left.
std::optional<QString> nonEmptyTrimmed(const QString &text);

} // namespace Quenlark
