/*
 * Turns live application state into a plain value snapshot of labelled, toned rows. The client is
 * first reduced to a small set of facts, and the store to its run tabs and a terminal tab count. A
 * build function that sees just those values then assembles the rows, so it can run without a
 * window, store or client. A second build overload gathers the inputs from the live objects and
 * the process, then delegates to the first. The text helpers and the debug switch work on their
 * arguments alone.
 */
#include "diagnostics/DeveloperDebugSnapshot.h"

#include "gateway/QuenlarkClient.h"
#include "workspaces/SessionStore.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace Quenlark {

namespace {

using Tone = DeveloperDebugTone;
using Row = DeveloperDebugStateRow;

// The first `count` user-perceived characters of the text (all of it when shorter).
QString leadingCharacters(const QString &text, int count, bool *cut = nullptr) {
    // Boundaries are grapheme boundaries, so a cut never splits a surrogate pair or separates a
    // base letter from its combining marks. `count` is therefore not a number of QChars, and
    // `position` is the QChar offset that matches it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype position = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        // The finder returns -1 past the last boundary. `position` then keeps the end of the text,
        // or 0 for an empty text.
        if (next < 0)
            break;
        position = next;
        ++taken;
    }
    // Reaching the end counts as not cut, even when exactly `count` characters were taken. With
    // count 3, "abc" comes back whole and "abcd" gives "abc" with `cut` set.
    const bool shorter = position >= text.size();
    if (cut)
        *cut = !shorter;
    return shorter ? text : text.left(position);
}

QString decimal(std::int64_t value) { return QString::number(value); }

// Copies the environment into a standard map, because the switch takes its environment as a
// parameter and can then be evaluated against any set of variables.
std::map<std::string, std::string> processEnvironmentMap() {
    std::map<std::string, std::string> out;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : environment.keys())
        out[key.toStdString()] = environment.value(key).toStdString();
    return out;
}

// The switch has no default, so a compiler can warn when a new transport is not handled. Such a
// value would be reported as "none" by the final return.
QString transportText(QuenlarkClient::ConnectionTransport transport) {
    switch (transport) {
    case QuenlarkClient::ConnectionTransport::cli: return QStringLiteral("cli");
    case QuenlarkClient::ConnectionTransport::http: return QStringLiteral("http");
    case QuenlarkClient::ConnectionTransport::none: break;
    }
    return QStringLiteral("none");
}

} // namespace

QString developerDebugToneText(DeveloperDebugTone tone) {
    switch (tone) {
    case Tone::good: return QStringLiteral("good");
    case Tone::warning: return QStringLiteral("warning");
    case Tone::danger: return QStringLiteral("danger");
    case Tone::normal: break;
    }
    return QStringLiteral("normal");
}

// Copies what the rows need at the moment of the call; later changes in the client do not reach
// the facts. `serverURL` stays empty when the client has none, which the snapshot shows as "not
// configured".
DeveloperDebugClientFacts DeveloperDebugClientFacts::of(const QuenlarkClient &client) {
    DeveloperDebugClientFacts facts;
    facts.cliAvailable = client.cliAvailable();
    facts.isConnected = client.isConnected();
    facts.transport = transportText(client.connectionTransport());
    facts.serverReachable = client.serverReachable();
    facts.cwd = QString::fromStdString(client.cwd());
    if (client.serverURL())
        facts.serverURL = QString::fromStdString(*client.serverURL());
    return facts;
}

// Reads no clock, environment or global object: the time and the debug gate are passed in. Equal
// inputs thus give snapshots that compare equal.
DeveloperDebugSnapshot
DeveloperDebugSnapshot::build(const NavDestination &destination, const std::vector<RunWorkspace> &runTabs,
                              std::size_t terminalTabCount, const DeveloperDebugClientFacts &client,
                              const std::optional<LogFileStats> &logStats, Date capturedAt, bool debugGate) {
    DeveloperDebugSnapshot snapshot;
    snapshot.capturedAt = capturedAt;
    snapshot.destinationLabel = destination.title();
    snapshot.destinationDetails = routeDescription(destination);

    // Row::make uses the label as the row's id, so two rows in one list with the same label would
    // share an id. A server URL made up of white space is treated like a missing one.
    snapshot.appRows = {
        Row::make(QStringLiteral("Destination"), snapshot.destinationLabel),
        Row::make(QStringLiteral("Route"), snapshot.destinationDetails),
        Row::make(QStringLiteral("Quenlark CLI"), client.cliAvailable ? QStringLiteral("available") : "missing",
                  client.cliAvailable ? Tone::good : Tone::warning),
        Row::make(QStringLiteral("Quenlark connection"), client.isConnected ? QStringLiteral("connected") : "offline",
                  client.isConnected ? Tone::good : Tone::warning),
        Row::make(QStringLiteral("Quenlark transport"), client.transport),
        Row::make(QStringLiteral("Server reachable"), client.serverReachable ? QStringLiteral("yes") : "no",
                  client.serverReachable ? Tone::good : Tone::normal),
        Row::make(QStringLiteral("Working directory"), client.cwd),
        Row::make(QStringLiteral("Server URL"), (client.serverURL ? nonEmptyTrimmed(*client.serverURL) : std::nullopt)
                                                    .value_or(QStringLiteral("not configured"))),
        Row::make(QStringLiteral("Debug gate"), debugGate ? QStringLiteral("enabled") : "disabled",
                  debugGate ? Tone::good : Tone::warning),
    };

    snapshot.sessionRows = {
        Row::make(QStringLiteral("Run tabs"), decimal(std::int64_t(runTabs.size()))),
        Row::make(QStringLiteral("Terminal tabs"), decimal(std::int64_t(terminalTabCount))),
    };

    // The statistics are absent until a log load has delivered them. The other branch keeps the
    // same labels in the same order, so the list keeps its shape when the real values arrive.
    if (logStats) {
        snapshot.logRows = {
            Row::make(QStringLiteral("Log file"), QString::fromStdString(logStats->fileURL.string())),
            Row::make(QStringLiteral("Entries"), decimal(logStats->entryCount)),
            Row::make(QStringLiteral("Size"), formatByteCount(logStats->sizeBytes)),
            Row::make(QStringLiteral("Dropped writes"), decimal(logStats->droppedWriteCount),
                      logStats->droppedWriteCount >= 1 ? Tone::danger : Tone::normal),
            Row::make(QStringLiteral("Last write error"),
                      (logStats->lastWriteError ? nonEmptyTrimmed(QString::fromStdString(*logStats->lastWriteError))
                                                : std::nullopt)
                          .value_or(QStringLiteral("none")),
                      logStats->lastWriteError ? Tone::danger : Tone::normal),
        };
    } else {
        const QString loading = QStringLiteral("loading");
        snapshot.logRows = {
            Row::make(QStringLiteral("Log file"), loading),
            Row::make(QStringLiteral("Entries"), loading),
            Row::make(QStringLiteral("Size"), loading),
            Row::make(QStringLiteral("Dropped writes"), loading),
            Row::make(QStringLiteral("Last write error"), QStringLiteral("none")),
        };
    }

    snapshot.runTabs.reserve(runTabs.size());
    for (const RunWorkspace &tab : runTabs)
        snapshot.runTabs.push_back(developerDebugRunTabSummary(tab));
    return snapshot;
}

// Collects the live inputs and hands them to the overload above. A null store counts as one
// without tabs, with the static empty vector standing in for its run tabs. The switch is evaluated
// again on each call with fallback false, so the gate reads "disabled" unless a variable or an
// argument turns it on.
DeveloperDebugSnapshot DeveloperDebugSnapshot::build(const NavDestination &destination, const SessionStore *store,
                                                     const QuenlarkClient &client,
                                                     const std::optional<LogFileStats> &logStats, Date capturedAt) {
    static const std::vector<RunWorkspace> noTabs;
    const bool gate = isDeveloperDebugEnabled(processEnvironmentMap(), QCoreApplication::arguments(), false);
    return build(destination, store ? store->runTabs() : noTabs, store ? store->terminalTabs().size() : 0,
                 DeveloperDebugClientFacts::of(client), logStats, capturedAt, gate);
}

// What first(), second(), third() and optional() hold depends on the kind, so each case must read
// the slots that its kind fills. For terminalCommand the name is the third, the binary the first
// and the cwd the second. A live run "r1" without a node gives "liveRun run=r1 node=all".
QString DeveloperDebugSnapshot::routeDescription(const NavDestination &destination) {
    using Kind = NavDestination::Kind;
    switch (destination.kind()) {
    case Kind::terminal: return QStringLiteral("terminal id=") + destination.first();
    case Kind::terminalCommand:
        return QStringLiteral("terminalCommand name=") + destination.third() + QStringLiteral(" binary=") +
               destination.first() + QStringLiteral(" cwd=") + destination.second();
    case Kind::liveRun:
        return QStringLiteral("liveRun run=") + destination.first() + QStringLiteral(" node=") +
               destination.optional().value_or(QStringLiteral("all"));
    case Kind::runInspect:
        return QStringLiteral("runInspect run=") + destination.first() + QStringLiteral(" workflow=") +
               destination.optional().value_or(QStringLiteral("unknown"));
    default: return destination.caseName();
    }
}

DeveloperDebugRunTabSummary developerDebugRunTabSummary(const RunWorkspace &tab) {
    DeveloperDebugRunTabSummary summary;
    summary.id = tab.runId;
    summary.title = tab.title.trimmed();
    // A title of nothing but white space also ends up here. A run id "0123456789" gives "Run
    // 01234567", and an id shorter than eight characters is used whole.
    if (summary.title.isEmpty())
        summary.title = QStringLiteral("Run ") + leadingCharacters(tab.runId, 8);
    QString preview = tab.preview;
    // Each line break character becomes one space and runs of spaces are kept, so "a\r\nb" turns
    // into "a", two spaces and "b".
    preview.replace(u'\n', u' ').replace(u'\r', u' ');
    preview = preview.trimmed();
    if (preview.isEmpty()) {
        summary.preview = QStringLiteral("empty");
    } else {
        bool cut = false;
        // The limit applies to the trimmed text. A preview of 140 characters stays as it is, while
        // one of 141 becomes its first 140 plus "...", so the result can be longer than 140.
        const QString head = leadingCharacters(preview, 140, &cut);
        summary.preview = cut ? head + QStringLiteral("...") : preview;
    }
    return summary;
}

// The order of the checks is the precedence, and moving one changes which source wins. With
// "--dev-debug" given, a variable value of " Off " still yields false, but an unknown value such
// as "maybe" decides nothing and the argument yields true.
bool isDeveloperDebugEnabled(const std::map<std::string, std::string> &environment, const QStringList &arguments,
                             bool fallback) {
    static const std::array<QString, 2> offArguments{QStringLiteral("--no-developer-debug"),
                                                     QStringLiteral("--no-dev-debug")};
    static const std::array<QString, 3> onArguments{QStringLiteral("--developer-debug"), QStringLiteral("--dev-debug"),
                                                    QStringLiteral("--debug-mode")};
    static const QStringList onValues{"1", "true", "yes", "on", "enabled"};
    static const QStringList offValues{"0", "false", "no", "off", "disabled"};
    // Compares whole arguments, case included, so "--dev-debug=1" does not match.
    const auto anyOf = [&arguments](const auto &list) {
        return std::ranges::any_of(list, [&arguments](const QString &flag) { return arguments.contains(flag); });
    };
    if (anyOf(offArguments))
        return false;
    if (const auto found = environment.find("QUENLARK_GUI_DEBUG"); found != environment.end()) {
        const QString value = QString::fromStdString(found->second).trimmed().toLower();
        if (onValues.contains(value))
            return true;
        if (offValues.contains(value))
            return false;
    }
    if (anyOf(onArguments))
        return true;
    return fallback;
}

// Kilobytes use integer division and drop the remainder, whereas megabytes are rounded to one
// decimal: 1536 gives "1 KB", 1048575 gives "1023 KB" and 1572864 gives "1.5 MB". There is no
// larger unit, so 2 GiB reads "2048.0 MB". A negative count falls into the first branch and is
// shown in bytes.
QString formatByteCount(std::int64_t bytes) {
    if (bytes <= 1023)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1'048'576)
        return QString::number(bytes / 1024) + QStringLiteral(" KB");
    return QString::asprintf("%.1f MB", double(bytes) / 1'048'576.0);
}

// Returning none instead of an empty string lets callers supply their placeholder with value_or.
std::optional<QString> nonEmptyTrimmed(const QString &text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace Quenlark
