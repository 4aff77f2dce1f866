#include "TempLogDirectory.h"
#include "foundation/CategoryLogger.h"
#include "foundation/FileLogWriter.h"
#include "foundation/Signposts.h"
#include "foundation/SoftAssert.h"
#include "foundation/ViewLifecycleLogger.h"
#include "support/RecordingSystemLogSink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

namespace categoryloggertests {

using namespace Quenlark;

namespace {

// Redirect the shared log file before any test logs.
const std::filesystem::path &stateHome = redirectedStateHome();

std::vector<LogEntry> entriesWithMessage(std::string_view message) {
    FileLogWriter::shared().waitForBackgroundAppends();
    std::vector<LogEntry> found;
    for (LogEntry &entry : FileLogWriter::shared().readRecentEntries(100000)) {
        if (entry.message == message)
            found.push_back(std::move(entry));
    }
    return found;
}

TEST(CategoryLogger, SharedWriterLivesUnderTheStateDirectory) {
    EXPECT_EQ(FileLogWriter::shared().logFile(), stateHome / "QuenlarkGUI" / "app.log");
}

TEST(CategoryLogger, SystemLogTextAndTypes) {
    ScopedRecordingSink sink;
    CategoryLogger::network().log(LogLevel::info, "msg", LogMetadata{{"b", "2"}, {"a", "1"}});
    CategoryLogger::state().log(LogLevel::warning, "careful");
    CategoryLogger::error().log(LogLevel::error, "broken", LogMetadata{});
    const auto lines = sink->lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "msg a=1 b=2");
    EXPECT_EQ(lines[0].type, SystemLogType::info);
    EXPECT_EQ(lines[0].category, LogCategory::network);
    EXPECT_EQ(lines[1].type, SystemLogType::defaultType);
    EXPECT_EQ(lines[1].category, LogCategory::state);
    EXPECT_EQ(lines[2].text, "broken");
    EXPECT_EQ(lines[2].type, SystemLogType::error);
}

TEST(CategoryLogger, DisabledSystemLogTypeStillReachesTheFile) {
    ScopedRecordingSink sink;
    sink->debugEnabled = false;
    CategoryLogger::terminal().log(LogLevel::debug, "quiet debug entry", LogMetadata{{"k", "v"}});
    EXPECT_TRUE(sink->lines().empty());
    const auto entries = entriesWithMessage("quiet debug entry");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::debug);
    EXPECT_EQ(entries[0].category, LogCategory::terminal);
    EXPECT_EQ(entries[0].metadata, (LogMetadata{{"k", "v"}}));
}

TEST(CategoryLogger, SecretsNeverReachEitherSink) {
    ScopedRecordingSink sink;
    CategoryLogger::network().log(LogLevel::info, "signed in",
                                  LogMetadata{{"refresh_token", "s3cr3t-value"}, {"user", "ann"}, {"  ", "blank"}});
    ASSERT_EQ(sink->lines().size(), 1u);
    EXPECT_EQ(sink->lines()[0].text, "signed in refresh_token=[redacted] user=ann");
    const auto entries = entriesWithMessage("signed in");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].metadata, (LogMetadata{{"refresh_token", "[redacted]"}, {"user", "ann"}}));
    std::ifstream file(FileLogWriter::shared().logFile());
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find("s3cr3t-value"), std::string::npos);
}

TEST(CategoryLogger, EmptyMetadataLeavesNoMetadataKey) {
    CategoryLogger::ui().log(LogLevel::info, "no metadata here", LogMetadata{});
    FileLogWriter::shared().waitForBackgroundAppends();
    std::ifstream file(FileLogWriter::shared().logFile());
    std::string line, found;
    while (std::getline(file, line)) {
        if (line.find("no metadata here") != std::string::npos)
            found = line;
    }
    ASSERT_FALSE(found.empty());
    EXPECT_FALSE(nlohmann::json::parse(found).contains("metadata"));
}

TEST(CategoryLogger, ManyThreadsLogWithoutLosingEntries) {
    constexpr int threads = 4, perThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                CategoryLogger::lifecycle().log(LogLevel::info, "burst",
                                                LogMetadata{{"t", std::to_string(t)}, {"i", std::to_string(i)}});
        });
    }
    for (auto &worker : workers)
        worker.join();
    const auto entries = entriesWithMessage("burst");
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(threads * perThread));
    // Each thread's entries keep their order.
    std::vector<int> last(threads, -1);
    for (const LogEntry &entry : entries) {
        const int t = std::stoi(entry.metadata->at("t"));
        const int i = std::stoi(entry.metadata->at("i"));
        EXPECT_GT(i, last[t]);
        last[t] = i;
    }
}

TEST(Signposts, IntervalsAndDoubleEnd) {
    ScopedRecordingSink sink;
    SignpostIntervalState first = beginSignpostInterval(SignpostName::treeIndexRebuild);
    SignpostIntervalState second = beginSignpostInterval(SignpostName::treeIndexRebuild);
    EXPECT_NE(first.signpostId, second.signpostId);
    EXPECT_TRUE(first.isOpen);
    endSignpostInterval(SignpostName::treeIndexRebuild, first);
    EXPECT_FALSE(first.isOpen);
    endSignpostInterval(SignpostName::treeIndexRebuild, first);
    const auto signposts = sink->signpostsSeen();
    ASSERT_EQ(signposts.size(), 4u);
    EXPECT_EQ(signposts[2].phase, SignpostPhase::end);
    EXPECT_EQ(signposts[2].message, "");
    EXPECT_EQ(signposts[3].message, "[Error] Interval already ended");
    EXPECT_EQ(signposts[3].id, first.signpostId);

    // With signposts disabled nothing is emitted and the state stays open.
    sink->signposts = false;
    SignpostIntervalState quiet = beginSignpostInterval(SignpostName::diffTabLoad);
    endSignpostInterval(SignpostName::diffTabLoad, quiet);
    EXPECT_TRUE(quiet.isOpen);
    EXPECT_EQ(sink->signpostsSeen().size(), 4u);
}

TEST(ViewLifecycleLogger, LogsEachAppearanceAtDebugInUI) {
    ScopedRecordingSink sink;
    ViewLifecycleLogger logger(QStringLiteral("RunsView"));
    logger.appeared();
    logger.appeared();
    logger.disappeared();
    const auto lines = sink->lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto &line : lines) {
        EXPECT_EQ(line.category, LogCategory::ui);
        EXPECT_EQ(line.type, SystemLogType::debug);
    }
    EXPECT_EQ(lines[0].text, "RunsView appeared");
    EXPECT_EQ(lines[1].text, "RunsView appeared");
    EXPECT_EQ(lines[2].text, "RunsView disappeared");
}

} // namespace

namespace {

int firstNegativeIndex(const std::vector<int> &values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        QL_ASSERT(values[i] != 0, return -2);
        if (values[i] < 0)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

TEST(SoftAssert, AFailedConditionIsLoggedWithItsPlaceAndRunsTheAction) {
    ScopedRecordingSink sink;
    EXPECT_EQ(firstNegativeIndex({3, -1}), 1);
    EXPECT_TRUE(sink->lines().empty());

    EXPECT_EQ(firstNegativeIndex({3, 0, -1}), -2);
    const auto lines = sink->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, LogCategory::ui);
    EXPECT_EQ(lines[0].type, SystemLogType::error);
    EXPECT_TRUE(lines[0].text.starts_with("Soft assertion failed: values[i] != 0 (CategoryLoggerTests.cpp:"))
        << lines[0].text;
}

} // namespace categoryloggertests
