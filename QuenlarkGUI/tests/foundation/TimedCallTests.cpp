/*
 * Checks that measureCall times an asynchronous call, logs one entry for its outcome and hands the
 * outcome on unchanged. A call can end in three ways: a value, an error inside std::expected, or
 * an exception. Each test first creates the application, then installs a recording sink, runs the
 * call to its end with QCoro::waitFor and reads what the sink collected. The failure test also
 * reads the entry back from the log file.
 */
#include "TempLogDirectory.h"
#include "foundation/FileLogWriter.h"
#include "foundation/TimedCall.h"
#include "support/RecordingSystemLogSink.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quenlark;

namespace {

// Redirects the log before main, ahead of the first use of the shared writer by a test.
const std::filesystem::path &timedCallStateHome = redirectedStateHome();

struct GatewayError {
    std::string message;
    // Differs from message on purpose of the check: the log must show this text, while the caller
    // still gets the bare message.
    std::string description() const { return "CLI failed: " + message; }
};

// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. Qt allows one instance at a time, so the tests share this one, and it is never deleted.
QCoreApplication &application() {
    static int argc = 1;
    static char name[] = "foundation_logging";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return *app;
}

// A gateway-like call that finishes on a later turn of the event loop.
QCoro::Task<std::expected<int, GatewayError>> delayedCall(bool fail) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5);
    // Suspends until the timer fires, so measureCall is handed a task that has not finished yet.
    co_await timer;
    if (fail)
        co_return std::unexpected(GatewayError{"exit 2"});
    co_return 42;
}

TEST(TimedCall, DurationMetadataDropsTheFraction) {
    // The difference is about 1999.6 ms and becomes 1999; rounding would give 2000.
    EXPECT_EQ(logDurationMetadata(100.0, 101.9996), (LogMetadata{{"duration_ms", "1999"}}));
    EXPECT_EQ(logDurationMetadata(5.0, 5.0), (LogMetadata{{"duration_ms", "0"}}));
}

TEST(TimedCall, SuccessLogsOneInfoEntry) {
    application();
    ScopedRecordingSink sink;
    auto result = QCoro::waitFor(measureCall("DashboardView.listRuns", [] { return delayedCall(false); }));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 42);
    const auto lines = sink->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, LogCategory::performance);
    EXPECT_EQ(lines[0].type, SystemLogType::info);
    EXPECT_TRUE(lines[0].text.starts_with("DashboardView.listRuns completed duration_ms=")) << lines[0].text;
    EXPECT_EQ(lines[0].text.find("error="), std::string::npos);
    const auto signposts = sink->signpostsSeen();
    ASSERT_EQ(signposts.size(), 2u);
    EXPECT_EQ(signposts[0].name, "measure");
    EXPECT_EQ(signposts[1].phase, SignpostPhase::end);
    // The shared id is what pairs the end of an interval with its beginning.
    EXPECT_EQ(signposts[0].id, signposts[1].id);
}

TEST(TimedCall, FailureLogsOneErrorEntryAndPassesTheErrorOn) {
    application();
    ScopedRecordingSink sink;
    auto result = QCoro::waitFor(measureCall("RunsView.listRuns", [] { return delayedCall(true); }));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "exit 2");
    const auto lines = sink->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, SystemLogType::error);
    EXPECT_TRUE(lines[0].text.starts_with("RunsView.listRuns failed duration_ms=")) << lines[0].text;
    EXPECT_TRUE(lines[0].text.ends_with(" error=CLI failed: exit 2")) << lines[0].text;

    FileLogWriter::shared().waitForBackgroundAppends();
    // The other tests log to the same file, so just the newest entry is read. Its two metadata
    // pairs are duration_ms and error, which the system log shows joined to the message.
    const auto entries = FileLogWriter::shared().readRecentEntries(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "RunsView.listRuns failed");
    EXPECT_EQ(entries[0].metadata->size(), 2u);
}

TEST(TimedCall, ThrownErrorsAreLoggedAndRethrown) {
    application();
    ScopedRecordingSink sink;
    auto throwing = []() -> QCoro::Task<int> {
        throw std::runtime_error("line one\nline two");
        // Never reached, but it makes the lambda a coroutine. Without it the throw would happen at
        // the call and not inside the awaited task.
        co_return 0;
    };
    // Caught inside a coroutine: an exception must not escape QCoro::waitFor.
    auto caller = [&throwing]() -> QCoro::Task<bool> {
        try {
            co_await measureCall("DashboardView.getCurrentRepo", throwing);
        } catch (const std::runtime_error &) {
            // Reached when the exception arrives with its type intact; a swallowed one would end
            // in false below.
            co_return true;
        }
        co_return false;
    };
    EXPECT_TRUE(QCoro::waitFor(caller()));
    const auto lines = sink->lines();
    ASSERT_EQ(lines.size(), 1u);
    // The line break in the error is escaped, so the entry stays on one line.
    EXPECT_TRUE(lines[0].text.ends_with("error=line one\\nline two")) << lines[0].text;
}

} // namespace
