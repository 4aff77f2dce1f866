// The log viewer over a temporary log file: a missing file, a long file
// (the newest 1000 of 5000 lines), filters and counts, clearing with its log
// entry, and exports to a new file, over an existing one, onto the log
// itself and with a copy that fails, which leaves the old file as it was.

#include "diagnostics/LogViewerModel.h"

#include "foundation/FileLogWriter.h"
#include "support/RecordingSystemLogSink.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Quenlark;

namespace {

// The application log of this test program (clear and export write to it)
// goes to a folder of its own.
const bool privateLogFolder = [] {
    // This initializer runs before the first test body, so the variable is set by the time a
    // fixture asks for FileLogWriter::shared(). The process id in the name keeps two runs at the
    // same time in separate folders.
    const QString folder = QDir::tempPath() + QStringLiteral("/quenlark-diagnostics-tests-%1").arg(getpid());
    qputenv("XDG_STATE_HOME", folder.toLocal8Bit());
    return true;
}();

// The spy is made before refresh() so that a change signalled early still counts. The wait runs
// the event loop and gives up after five seconds with false, so callers wrap it in ASSERT_TRUE and
// do not read a half-loaded model.
bool load(LogViewerModel &model) {
    QSignalSpy done(&model, &LogViewerModel::contentChanged);
    model.refresh();
    // Entries, then statistics: the second change ends the load.
    return QTest::qWaitFor([&] { return !model.isLoading() && done.count() >= 2; }, 5000);
}

// Binary mode gives the bytes as they are on disk. A file that can't be opened reads as an empty
// string.
std::string fileText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The temporary stream is closed at the end of the statement, so
// the text can be read back as soon as this returns.
void writeFile(const std::filesystem::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Matches by prefix, so a caller can give the fixed start of a message and leave open what follows
// the destination.
bool logged(const RecordingSystemLogSink &sink, const std::string &start) {
    for (const auto &line : sink.lines())
        if (line.text.starts_with(start))
            return true;
    return false;
}

TEST(LogViewerModel, MissingFileShowsTheEmptyState) {
    QTemporaryDir dir;
    FileLogWriter log(dir.filePath("logs").toStdString());
    // remove() returns false for an absent file and doesn't throw, so the test holds whether or
    // not the writer has already created it.
    std::filesystem::remove(log.logFile());
    LogViewerModel model(log, QDBusConnection(QString()));
    ASSERT_TRUE(load(model));
    EXPECT_EQ(model.emptyText(), "No log entries yet");
    EXPECT_EQ(model.countText(), "0 of 0 entries");
    EXPECT_EQ(model.sizeText(), "0 B");
    EXPECT_EQ(model.logFilePath().toStdString(), log.logFile().string());
    EXPECT_EQ(model.categorySummary(), "");
    EXPECT_EQ(model.errorCount(), 0);
}

TEST(LogViewerModel, ShowsTheNewestThousandOfALongFileAndFilters) {
    QTemporaryDir dir;
    FileLogWriter log(dir.filePath("logs").toStdString());
    // Multiples of 10 are errors and the other multiples of 5 warnings. Odd numbers are network
    // and even ones ui, so every warning (5, 15, 25) is a network entry and every error a ui
    // entry. The filter checks below depend on this. Every seventh line also carries its own
    // number as metadata, such as r4025.
    for (int i = 1; i <= 5000; ++i)
        log.append(
            LogEntry::make(i % 10 == 0  ? LogLevel::error
                           : i % 5 == 0 ? LogLevel::warning
                                        : LogLevel::info,
                           i % 2 ? LogCategory::network : LogCategory::ui, "line " + std::to_string(i),
                           i % 7 == 0 ? std::optional(LogMetadata{{"run", "r" + std::to_string(i)}}) : std::nullopt));
    LogViewerModel model(log, QDBusConnection(QString()));
    // The tester watches the model's row signals while the test runs and aborts at the first
    // broken rule of the item model contract. It has to exist before the load to see the rows
    // arrive.
    QAbstractItemModelTester tester(model.entriesModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spy spans both loads, so its count staying at 1 after the second shows that no further
    // signal came.
    QSignalSpy scrolled(&model, &LogViewerModel::loadedCountChanged);
    ASSERT_TRUE(load(model));
    EXPECT_EQ(model.loadedCount(), 1000);
    EXPECT_EQ(model.countText(), "1000 of 5000 entries");
    EXPECT_EQ(model.entries().front().message, "line 4001");
    EXPECT_EQ(model.entries().back().message, "line 5000");
    EXPECT_EQ(model.errorCount(), 100);
    EXPECT_EQ(model.warningCount(), 100);
    EXPECT_EQ(model.categorySummary().split(u' ').size(), 2);
    EXPECT_EQ(scrolled.count(), 1);
    // A reload with the same number of entries does not ask the list to follow.
    ASSERT_TRUE(load(model));
    EXPECT_EQ(scrolled.count(), 1);

    // Filters change the list and its count text, never the counts.
    model.setLevelFilter("warning");
    model.setCategoryFilter("network");
    // The category filter removes nothing here, since all 100 loaded warnings are network entries.
    // The second number stays the total of the file, not the 1000 loaded.
    EXPECT_EQ(model.countText(), "100 of 5000 entries");
    model.setSearchText("r4");
    for (const LogEntry &entry : model.filteredEntries())
        EXPECT_EQ(entry.metadata->at("run").substr(0, 2), "r4");
    EXPECT_EQ(model.errorCount(), 100);
    model.setSearchText("nothing like it");
    EXPECT_EQ(model.emptyText(), "No entries match filters");
    EXPECT_EQ(model.countText(), "0 of 5000 entries");
    EXPECT_EQ(model.entriesModel()->rowCount(), 0);
}

// A bidirectional control in a message or its metadata (a name from a
// project) is shown as an escape, not applied: the line reads as written.
TEST(LogViewerModel, BidiControlsInALineAreShownNotApplied) {
    QTemporaryDir dir;
    FileLogWriter log(dir.filePath("logs").toStdString());
    log.append(LogEntry::make(LogLevel::error, LogCategory::ui, "ctl \x1b]0;x\x07 \u202E3ENILRRE",
                              LogMetadata{{"path", "/p/\u2067evil\u2069.md"}}));
    LogViewerModel model(log, QDBusConnection(QString()));
    ASSERT_TRUE(load(model));
    ASSERT_EQ(model.entriesModel()->rowCount(), 1);
    const auto roles = model.entriesModel()->roleNames();
    // Finds the role number by its name, as a QML delegate does, so the check covers the text the
    // list shows and not the stored entry.
    const auto shown = [&](const QByteArray &name) {
        return model.entriesModel()->index(0, 0).data(roles.key(name)).toString().toStdString();
    };
    // Only the bidirectional control is replaced. The escape and bell characters pass through
    // unchanged.
    EXPECT_EQ(shown("message"), "ctl \x1b]0;x\x07 \\u{202E}3ENILRRE");
    EXPECT_NE(shown("metadata").find("/p/\\u{2067}evil\\u{2069}.md"), std::string::npos) << shown("metadata");
    EXPECT_EQ(model.entries().front().message, "ctl \x1b]0;x\x07 \u202E3ENILRRE"); // the entry itself is kept
}

TEST(LogViewerModel, AutoRefreshFollowsTheSwitchWhileShown) {
    QTemporaryDir dir;
    FileLogWriter log(dir.filePath("logs").toStdString());
    LogViewerModel model(log, QDBusConnection(QString()));
    EXPECT_FALSE(model.isRefreshTimerRunning());
    // The timer needs both conditions: the view shown and the switch on. Turning off either one
    // stops it, as the steps below show in turn.
    model.appeared();
    EXPECT_TRUE(model.isRefreshTimerRunning());
    model.setAutoRefresh(false);
    EXPECT_FALSE(model.isRefreshTimerRunning());
    model.setAutoRefresh(true);
    EXPECT_TRUE(model.isRefreshTimerRunning());
    model.disappeared();
    EXPECT_FALSE(model.isRefreshTimerRunning());
    // Lets a load that is still under way end before the model, the writer and the folder are
    // destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
}

class LogViewerActions : public ::testing::Test {
protected:
    // The sink and the writer are shared by the whole process, so each test puts in its own sink
    // and starts from an emptied log with 200 known entries. The chooser stands in for the save
    // dialog and answers at once with the value of chosen, where nullopt means cancelled.
    void SetUp() override {
        previousSink = SystemLog::sink();
        SystemLog::setSink(sink);
        log.clear();
        for (int i = 0; i < 200; ++i)
            log.append(LogEntry::make(LogLevel::info, LogCategory::state, "before " + std::to_string(i), std::nullopt));
        model.setSaveFileChooser([this](const QString &suggested, auto done) {
            suggestedName = suggested;
            done(chosen);
        });
    }
    void TearDown() override { SystemLog::setSink(previousSink); }

    // Returns whether the export ended, not whether it worked: a failed copy gives true as well.
    // wait() counts only signals that arrive while it runs, so exportFinished has to come from the
    // event loop after exportLogs() has returned.
    bool exportTo(const std::filesystem::path &target) {
        chosen = QString::fromStdString(target.string());
        QSignalSpy finished(&model, &LogViewerModel::exportFinished);
        model.exportLogs();
        return finished.wait(5000);
    }

    // Declared before the model, which is built from it, because members are initialized in the
    // order of their declaration.
    FileLogWriter &log = FileLogWriter::shared();
    std::shared_ptr<RecordingSystemLogSink> sink = std::make_shared<RecordingSystemLogSink>();
    std::shared_ptr<SystemLogSink> previousSink;
    LogViewerModel model{log, QDBusConnection(QString())};
    QTemporaryDir dir;
    std::optional<QString> chosen;
    QString suggestedName;
};

TEST_F(LogViewerActions, ClearingLeavesOnlyItsOwnEntry) {
    ASSERT_TRUE(load(model));
    ASSERT_EQ(model.loadedCount(), 200);
    QSignalSpy cleared(&model, &LogViewerModel::cleared);
    model.clearLogs();
    ASSERT_TRUE(cleared.wait(5000));
    // The viewer's own entry may still be queued when cleared arrives. Without this wait the next
    // load could read the file too early.
    log.waitForBackgroundAppends();
    ASSERT_TRUE(load(model));
    // Stops here on an empty list, for which the loop would pass without a check and front() would
    // be undefined.
    ASSERT_FALSE(model.entries().empty());
    for (const LogEntry &entry : model.entries())
        EXPECT_FALSE(entry.message.starts_with("before ")) << entry.message;
    EXPECT_EQ(model.entries().front().message, "Log file cleared from viewer");
    EXPECT_EQ(model.entries().front().category, LogCategory::lifecycle);
}

TEST_F(LogViewerActions, ExportsToANewFileAndOverAnExistingOne) {
    const std::filesystem::path target = dir.filePath("copy.log").toStdString();
    ASSERT_TRUE(exportTo(target));
    EXPECT_TRUE(suggestedName.startsWith("quenlark-gui-logs-"));
    // The copy is the log as it was: entries logged since (the export's own) only follow it.
    log.waitForBackgroundAppends();
    // A prefix test and not equality, because the log has grown since the copy was made.
    EXPECT_TRUE(fileText(log.logFile()).starts_with(fileText(target)));
    EXPECT_NE(fileText(target).find("before 199"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The copy can be read and written by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(logged(*sink, "Log file exported destination=" + target.string()));

    // The log now holds the entry of the first export. Finding it in the target afterwards shows
    // that the newer log replaced the old content.
    writeFile(target, "old content\n");
    ASSERT_TRUE(exportTo(target));
    log.waitForBackgroundAppends();
    EXPECT_TRUE(fileText(log.logFile()).starts_with(fileText(target)));
    EXPECT_NE(fileText(target).find("Log file exported"), std::string::npos);
    // No temporary file is left beside the copy.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"copy.log"});
}

TEST_F(LogViewerActions, ExportOntoTheLogItselfOrCancelledDoesNothing) {
    const std::string before = fileText(log.logFile());
    // The export still signals its end, but it changes no byte of the log and records neither
    // success nor failure. A cancelled dialog differs: it gives no signal at all, which the short
    // wait below confirms.
    ASSERT_TRUE(exportTo(log.logFile()));
    EXPECT_EQ(fileText(log.logFile()), before);
    EXPECT_FALSE(logged(*sink, "Log file exported"));
    EXPECT_FALSE(logged(*sink, "Log export failed"));

    chosen.reset();
    QSignalSpy finished(&model, &LogViewerModel::exportFinished);
    model.exportLogs();
    EXPECT_FALSE(finished.wait(300));
}

TEST_F(LogViewerActions, AFailingCopyLeavesTheOldFileIntact) {
    const std::filesystem::path target = dir.filePath("kept.log").toStdString();
    writeFile(target, "old content\n");
    // The log has to be larger than the limit set below, or the copy would fit and nothing would
    // fail.
    ASSERT_GT(std::filesystem::file_size(log.logFile()), 4096u);
    // Writes beyond 4 KiB fail (as on a full disk), for root too.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error and doesn't end the process.
    // The limit holds for each file this process writes, so the old value is kept here for the way
    // back.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. With the hard limit untouched, the process may raise it
    // again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept in a variable and asserted after the limit is restored, because a failing ASSERT
    // returns at once and would leave the limit in force for later tests.
    const bool finished = exportTo(target);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(finished);
    EXPECT_EQ(fileText(target), "old content\n");
    EXPECT_TRUE(logged(*sink, "Log export failed destination=" + target.string()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.log"});
}

} // namespace
