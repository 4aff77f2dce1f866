// The debug panel's and the log viewer's pure tables: the developer-debug
// switch, byte sizes, run tabs, routes, snapshot rows, telemetry rows, the
// top-methods text, the event and log filters, the category summary, the
// export name and the diagnostics document.

#include "diagnostics/DeveloperDebugSnapshot.h"
#include "diagnostics/DeveloperDebugTelemetryRows.h"
#include "diagnostics/DiagnosticsDocument.h"
#include "diagnostics/LogViewerFilters.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;

namespace {

QString valueOf(const std::vector<DeveloperDebugStateRow> &rows, const char *label) {
    for (const auto &row : rows)
        if (row.label == QLatin1String(label))
            return row.value;
    return QStringLiteral("<missing>");
}

DeveloperDebugTone toneOf(const std::vector<DeveloperDebugStateRow> &rows, const char *label) {
    for (const auto &row : rows)
        if (row.label == QLatin1String(label))
            return row.tone;
    return DeveloperDebugTone::normal;
}

LogEntry entry(LogLevel level, LogCategory category, std::string message,
               std::optional<LogMetadata> metadata = std::nullopt) {
    return LogEntry::make(level, category, std::move(message), std::move(metadata));
}

TEST(DeveloperDebugSwitch, OffArgumentsWinThenTheVariableThenOnArguments) {
    struct Case {
        const char *name;
        std::map<std::string, std::string> environment;
        QStringList arguments;
        bool enabled;
    };
    const std::vector<Case> table{
        {"on and off arguments", {}, {"app", "--developer-debug", "--no-dev-debug"}, false},
        {"variable YES and an off argument",
         {{"QUENLARK_GUI_DEBUG", "  YES \n"}},
         {"app", "--no-developer-debug"},
         false},
        {"variable off and an on argument", {{"QUENLARK_GUI_DEBUG", "off"}}, {"app", "--dev-debug"}, false},
        {"variable maybe and --debug-mode", {{"QUENLARK_GUI_DEBUG", "maybe"}}, {"app", "--debug-mode"}, true},
        {"nothing set", {}, {"app"}, false},
        {"argument in another case", {}, {"app", "--Dev-Debug"}, false},
        {"variable enabled", {{"QUENLARK_GUI_DEBUG", "Enabled"}}, {"app"}, true},
        {"empty variable falls through", {{"QUENLARK_GUI_DEBUG", ""}}, {"app", "--developer-debug"}, true},
    };
    for (const Case &c : table)
        EXPECT_EQ(isDeveloperDebugEnabled(c.environment, c.arguments, false), c.enabled) << c.name;
    EXPECT_TRUE(isDeveloperDebugEnabled({}, {"app"}, true));
}

TEST(DeveloperDebugText, FormatsByteCounts) {
    const std::vector<std::pair<std::int64_t, const char *>> table{
        {0, "0 B"},     {512, "512 B"},         {1023, "1023 B"},      {1024, "1 KB"},
        {2047, "1 KB"}, {1'048'575, "1023 KB"}, {1'048'576, "1.0 MB"}, {5'000'000, "4.8 MB"},
        {-5, "-5 B"},
    };
    for (const auto &[bytes, text] : table)
        EXPECT_EQ(formatByteCount(bytes), QString::fromLatin1(text)) << bytes;
    EXPECT_EQ(nonEmptyTrimmed(QStringLiteral(" \n\t ")), std::nullopt);
    EXPECT_EQ(nonEmptyTrimmed(QStringLiteral("  a b \n")), QStringLiteral("a b"));
}

TEST(DeveloperDebugText, SummarisesRunTabs) {
    const QString x140(140, u'x');
    struct Case {
        QString runId, title, preview;
        QString wantTitle, wantPreview;
    };
    const std::vector<Case> table{
        {"abcdef123456", "   ", "p", "Run abcdef12", "p"},
        {"r1", "  Deploy \n", "one\ntwo\r\nthree", "Deploy", "one two  three"},
        {"r2", "t", x140, "t", x140},
        {"r3", "t", x140 + u'y', "t", x140 + QStringLiteral("...")},
        {"r4", "t", "\n\r\n", "t", "empty"},
        {"abc", "", "", "Run abc", "empty"},
    };
    for (const Case &c : table) {
        const auto summary = developerDebugRunTabSummary(RunWorkspace{c.runId, c.title, c.preview, {}, {}});
        EXPECT_EQ(summary.id, c.runId);
        EXPECT_EQ(summary.title, c.wantTitle);
        EXPECT_EQ(summary.preview, c.wantPreview);
    }
}

TEST(DeveloperDebugText, DescribesRoutes) {
    const std::vector<std::pair<NavDestination, const char *>> table{
        {NavDestination(NavDestination::Kind::dashboard), "dashboard"},
        {NavDestination(NavDestination::Kind::pelloryWorkflows), "pelloryWorkflows"},
        {NavDestination(NavDestination::Kind::logs), "logs"},
        {NavDestination::terminal("default"), "terminal id=default"},
        {NavDestination::terminalCommand("codex", "/work", "Codex"),
         "terminalCommand name=Codex binary=codex cwd=/work"},
        {NavDestination::liveRun("r1"), "liveRun run=r1 node=all"},
        {NavDestination::liveRun("r1", QStringLiteral("n2")), "liveRun run=r1 node=n2"},
        {NavDestination::runInspect("r1"), "runInspect run=r1 workflow=unknown"},
        {NavDestination::runInspect("r1", QStringLiteral("deploy")), "runInspect run=r1 workflow=deploy"},
    };
    for (const auto &[destination, text] : table)
        EXPECT_EQ(DeveloperDebugSnapshot::routeDescription(destination), QString::fromUtf8(text));
}

TEST(DeveloperDebugSnapshotRows, BuildsAppStoreAndLogRows) {
    DeveloperDebugClientFacts client;
    client.cliAvailable = true;
    client.transport = "cli";
    client.cwd = "/work/demo";
    client.serverURL = QStringLiteral("   ");
    const std::vector<RunWorkspace> tabs{{"r1", "One", "", {}, {}}, {"r2", "Two", "", {}, {}}};
    const NavDestination where(NavDestination::Kind::dashboard);

    const auto loading = DeveloperDebugSnapshot::build(where, tabs, 3, client, std::nullopt, currentDate(), true);
    EXPECT_EQ(loading.destinationLabel, "Dashboard");
    EXPECT_EQ(loading.destinationDetails, "dashboard");
    ASSERT_EQ(loading.appRows.size(), 9u);
    EXPECT_EQ(valueOf(loading.appRows, "Quenlark CLI"), "available");
    EXPECT_EQ(toneOf(loading.appRows, "Quenlark CLI"), DeveloperDebugTone::good);
    EXPECT_EQ(valueOf(loading.appRows, "Quenlark connection"), "offline");
    EXPECT_EQ(toneOf(loading.appRows, "Quenlark connection"), DeveloperDebugTone::warning);
    EXPECT_EQ(valueOf(loading.appRows, "Server reachable"), "no");
    EXPECT_EQ(toneOf(loading.appRows, "Server reachable"), DeveloperDebugTone::normal);
    EXPECT_EQ(valueOf(loading.appRows, "Server URL"), "not configured");
    EXPECT_EQ(valueOf(loading.appRows, "Debug gate"), "enabled");
    EXPECT_EQ(valueOf(loading.sessionRows, "Run tabs"), "2");
    EXPECT_EQ(valueOf(loading.sessionRows, "Terminal tabs"), "3");
    EXPECT_EQ(loading.logRows.size(), 5u);
    for (const char *label : {"Log file", "Entries", "Size", "Dropped writes"})
        EXPECT_EQ(valueOf(loading.logRows, label), "loading");
    EXPECT_EQ(valueOf(loading.logRows, "Last write error"), "none");
    EXPECT_TRUE(loading.sessions.empty());
    EXPECT_TRUE(loading.recentMessages.empty());
    EXPECT_EQ(loading.runTabs.size(), 2u);
    for (const auto &row : loading.appRows)
        EXPECT_EQ(row.id, row.label);

    LogFileStats stats{"/state/app.log", 2048, 7, 0, std::nullopt};
    auto loaded = DeveloperDebugSnapshot::build(where, tabs, 0, client, stats, currentDate(), false);
    EXPECT_EQ(valueOf(loaded.logRows, "Log file"), "/state/app.log");
    EXPECT_EQ(valueOf(loaded.logRows, "Size"), "2 KB");
    EXPECT_EQ(toneOf(loaded.logRows, "Dropped writes"), DeveloperDebugTone::normal);
    EXPECT_EQ(toneOf(loaded.logRows, "Last write error"), DeveloperDebugTone::normal);
    EXPECT_EQ(toneOf(loaded.appRows, "Debug gate"), DeveloperDebugTone::warning);
    stats.droppedWriteCount = 1;
    stats.lastWriteError = "   ";
    loaded = DeveloperDebugSnapshot::build(where, tabs, 0, client, stats, currentDate(), false);
    EXPECT_EQ(toneOf(loaded.logRows, "Dropped writes"), DeveloperDebugTone::danger);
    EXPECT_EQ(valueOf(loaded.logRows, "Last write error"), "none");
    EXPECT_EQ(toneOf(loaded.logRows, "Last write error"), DeveloperDebugTone::danger);
}

DevTelemetryMethodStat method(std::string id, std::uint64_t count, double avg, std::uint64_t errors = 0) {
    DevTelemetryMethodStat stat;
    stat.id = std::move(id);
    stat.count = count;
    stat.avgMs = avg;
    stat.errors = errors;
    return stat;
}

TEST(DeveloperDebugTelemetry, BuildsRowsAndTheTopMethods) {
    DevTelemetrySnapshot snapshot = DevTelemetrySnapshot::empty();
    EXPECT_EQ(topMethodsText(snapshot), "no calls yet");
    snapshot.methods = {method("a.one", 3, 12.9), method("b.two", 7, 1.2, 2), method("c.three", 3, 0.5),
                        method("d.four", 1, 4), method("e.the.very.long.method.name.that.goes.on", 9, -3.7)};
    EXPECT_EQ(topMethodsText(snapshot),
              "ong.method.name.that.goes.on n=9 avg=-3ms; b.two n=7 avg=1ms; a.one n=3 avg=12ms");
    snapshot.startedAtMs = 5000;
    snapshot.nowMs = 4000;
    snapshot.droppedEvents = 2;
    snapshot.minLevel = 3;
    snapshot.counters = {{"a", 1}};

    const auto summary = observabilitySummaryRows(false, snapshot);
    EXPECT_EQ(valueOf(summary, "Polling"), "off");
    EXPECT_EQ(toneOf(summary, "Polling"), DeveloperDebugTone::warning);
    EXPECT_EQ(valueOf(summary, "Tracked methods"), "5");
    EXPECT_EQ(valueOf(summary, "Method errors"), "2");
    EXPECT_EQ(toneOf(summary, "Method errors"), DeveloperDebugTone::danger);
    EXPECT_EQ(toneOf(summary, "Dropped"), DeveloperDebugTone::warning);

    const auto runtime = metricsRuntimeRows(true, snapshot, 12);
    EXPECT_EQ(valueOf(runtime, "Polling"), "on (2s)");
    EXPECT_EQ(valueOf(runtime, "Uptime"), "0s");
    EXPECT_EQ(valueOf(runtime, "Min level (core)"), "warn");
    EXPECT_EQ(valueOf(runtime, "UI buffer"), "12/1000");
    snapshot.nowMs = 66'999;
    EXPECT_EQ(valueOf(metricsRuntimeRows(true, snapshot, 0), "Uptime"), "61s");
    for (const auto &[level, name] : std::vector<std::pair<int, const char *>>{
             {0, "trace"}, {1, "debug"}, {2, "info"}, {3, "warn"}, {4, "error"}, {9, "error"}, {-1, "error"}})
        EXPECT_EQ(coreMinLevelName(level), name);
    EXPECT_EQ(valueOf(counterRows(snapshot), "a"), "1");
    EXPECT_EQ(wholeMilliseconds(std::numeric_limits<double>::quiet_NaN()), "-");
}

DevTelemetryEvent telemetryEvent(std::uint64_t id, LogLevel level, std::string subsystem, std::string name,
                                 std::optional<std::string> fields = std::nullopt) {
    DevTelemetryEvent e;
    e.id = id;
    e.level = level;
    e.subsystem = std::move(subsystem);
    e.name = std::move(name);
    e.fieldsJSON = std::move(fields);
    return e;
}

TEST(DeveloperDebugFilters, FiltersEventsNewestFirst) {
    const std::vector<DevTelemetryEvent> events{
        telemetryEvent(1, LogLevel::info, "Core.Sync", "tick"),
        telemetryEvent(2, LogLevel::warning, "app", "Retry", R"({"shape":"Runs"})"),
        telemetryEvent(3, LogLevel::error, "app", "fail"),
        telemetryEvent(4, LogLevel::info, "app.devtools", "user_test_event", R"({"source":"DeveloperDebugPanel"})"),
    };
    const auto ids = [&](std::optional<LogLevel> level, const char *query) {
        std::vector<std::uint64_t> out;
        for (const auto &e : filterTelemetryEvents(events, level, QString::fromUtf8(query)))
            out.push_back(e.id);
        return out;
    };
    EXPECT_EQ(ids(std::nullopt, ""), (std::vector<std::uint64_t>{4, 3, 2, 1}));
    EXPECT_EQ(ids(std::nullopt, "   "), (std::vector<std::uint64_t>{4, 3, 2, 1}));
    EXPECT_EQ(ids(LogLevel::warning, ""), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(ids(std::nullopt, " core.SYNC "), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(ids(std::nullopt, "retry"), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(ids(std::nullopt, "runs"), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(ids(std::nullopt, "debugpanel"), (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(ids(LogLevel::info, "app"), (std::vector<std::uint64_t>{4}));
}

TEST(DeveloperDebugFilters, FiltersThePanelsLogEntries) {
    const std::vector<LogEntry> entries{
        entry(LogLevel::error, LogCategory::network, "Request failed"),
        entry(LogLevel::info, LogCategory::error, "Recovered"),
        entry(LogLevel::info, LogCategory::ui, "Navigate to Runs", LogMetadata{{"from", "Home"}}),
        entry(LogLevel::warning, LogCategory::lifecycle, "Slow start", LogMetadata{}),
    };
    const auto messages = [&](std::optional<LogLevel> level, const char *query) {
        std::vector<std::string> out;
        for (const auto &e : filterDebugLogEntries(entries, level, QString::fromUtf8(query)))
            out.push_back(e.message);
        return out;
    };
    // "error" matches the error level and the error category, whatever the message.
    EXPECT_EQ(messages(std::nullopt, "error"), (std::vector<std::string>{"Request failed", "Recovered"}));
    EXPECT_EQ(messages(std::nullopt, "  "),
              (std::vector<std::string>{"Request failed", "Recovered", "Navigate to Runs", "Slow start"}));
    EXPECT_EQ(messages(std::nullopt, "FROM=home"), (std::vector<std::string>{"Navigate to Runs"}));
    EXPECT_EQ(messages(LogLevel::info, "ui"), (std::vector<std::string>{"Navigate to Runs"}));
    EXPECT_EQ(messages(LogLevel::warning, ""), (std::vector<std::string>{"Slow start"}));
}

TEST(LogViewerTables, FiltersCountsAndSummarises) {
    const std::vector<LogEntry> entries{
        entry(LogLevel::error, LogCategory::network, "Request failed"),
        entry(LogLevel::info, LogCategory::error, "Recovered"),
        entry(LogLevel::info, LogCategory::ui, "ERRand done"),
        entry(LogLevel::debug, LogCategory::state, "keys", LogMetadata{{"errCode", "1"}}),
        entry(LogLevel::debug, LogCategory::state, "values", LogMetadata{{"k", "an Err"}}),
        entry(LogLevel::warning, LogCategory::network, "Slow network"),
        entry(LogLevel::warning, LogCategory::lifecycle, "twowords"),
        entry(LogLevel::info, LogCategory::terminal, "plain"),
        entry(LogLevel::info, LogCategory::ui, "nospace", LogMetadata{{"a b", "c"}}),
    };
    const auto messages = [&](std::optional<LogLevel> level, std::optional<LogCategory> category, const char *query) {
        std::vector<std::string> out;
        for (const auto &e : filterLogViewerEntries(entries, level, category, QString::fromUtf8(query)))
            out.push_back(e.message);
        return out;
    };
    EXPECT_EQ(messages(std::nullopt, std::nullopt, "err"),
              (std::vector<std::string>{"Request failed", "Recovered", "ERRand done", "keys", "values"}));
    EXPECT_EQ(messages(std::nullopt, std::nullopt, " "),
              (std::vector<std::string>{"Request failed", "ERRand done", "values", "Slow network", "nospace"}));
    EXPECT_EQ(messages(LogLevel::warning, LogCategory::network, ""), (std::vector<std::string>{"Slow network"}));
    EXPECT_EQ(messages(std::nullopt, std::nullopt, "").size(), entries.size());
    EXPECT_EQ(countEntriesAtLevel(entries, LogLevel::error), 1);
    EXPECT_EQ(countEntriesAtLevel(entries, LogLevel::warning), 2);
    // Six categories: the four with the most entries, most first (ties in declaration order).
    EXPECT_EQ(logCategorySummary(entries), "network:2 ui:2 state:2 lifecycle:1");
    EXPECT_EQ(logCategorySummary({}), "");
}

TEST(LogViewerTables, SuggestsTheExportName) {
    const QString name = suggestedLogExportName(currentDate());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^quenlark-gui-logs-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.log$"))
                    .match(name)
                    .hasMatch())
        << name.toStdString();
}

TEST(DiagnosticsDocument, HasSortedKeysExactNumbersAndAllSevenKeys) {
    DeveloperDebugClientFacts client;
    client.transport = "none";
    const Date captured = dateFromMilliseconds(1'700'000'000'999);
    const auto snapshot = DeveloperDebugSnapshot::build(NavDestination(NavDestination::Kind::runs), {}, 1, client,
                                                        std::nullopt, captured, false);
    DevTelemetrySnapshot telemetry = DevTelemetrySnapshot::empty();
    auto text = diagnosticsDocumentText(snapshot, telemetry);
    ASSERT_TRUE(text);
    json document = json::parse(*text);
    std::vector<std::string> keys;
    for (const auto &[key, value] : document.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"app_rows", "captured_at", "destination", "destination_details",
                                              "log_rows", "session_rows", "telemetry"}));
    // Written in that order, indented.
    EXPECT_LT(text->find("\"app_rows\""), text->find("\"captured_at\""));
    EXPECT_LT(text->find("\"session_rows\""), text->find("\"telemetry\""));
    EXPECT_NE(text->find("\n  \"app_rows\": ["), std::string::npos);
    EXPECT_EQ(document["captured_at"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(document["destination"], "Runs");
    EXPECT_EQ(document["destination_details"], "runs");
    EXPECT_EQ(document["app_rows"][2], (json{{"label", "Quenlark CLI"}, {"value", "missing"}, {"tone", "warning"}}));
    EXPECT_EQ(document["session_rows"][1], (json{{"label", "Terminal tabs"}, {"value", "1"}}));
    EXPECT_EQ(document["log_rows"].size(), 5u);
    EXPECT_EQ(document["telemetry"]["counters"], json::object());
    EXPECT_EQ(document["telemetry"]["methods"], json::array());
    EXPECT_FALSE(document["telemetry"].contains("events_capacity"));

    telemetry.totalEventSeq = std::numeric_limits<std::uint64_t>::max();
    telemetry.startedAtMs = std::numeric_limits<std::int64_t>::min();
    telemetry.counters = {{"b", 2}, {"a", 18'446'744'073'709'551'615u}};
    telemetry.methods = {method("m", 3, 2.5, 1)};
    text = diagnosticsDocumentText(snapshot, telemetry);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"events_seq\": 18446744073709551615"), std::string::npos);
    EXPECT_NE(text->find("\"started_at_ms\": -9223372036854775808"), std::string::npos);
    EXPECT_NE(text->find("\"a\": 18446744073709551615"), std::string::npos);
    EXPECT_LT(text->find("\"a\":"), text->find("\"b\":"));
    document = json::parse(*text);
    EXPECT_EQ(document["telemetry"]["methods"][0],
              (json{{"key", "m"}, {"count", 3}, {"errors", 1}, {"max_ms", 0}, {"last_ms", 0}, {"avg_ms", 2.5}}));
}

} // namespace
