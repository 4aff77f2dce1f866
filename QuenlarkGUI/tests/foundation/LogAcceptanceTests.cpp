// A program that logs 100,000 entries through the shared loggers must leave a
// valid JSON-lines app.log, private to the user and within its size limit, and
// the entries must reach the journal with their categories where one runs.

#include "TempLogDirectory.h"
#include "foundation/CategoryLogger.h"
#include "foundation/FileLogWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Quenlark;

namespace {

// Binding this at namespace scope runs redirectedStateHome before main, so XDG_STATE_HOME already
// points at the temporary directory when a test body first asks for the shared writer.
const std::filesystem::path &stateHome = redirectedStateHome();

TEST(LogAcceptance, HundredThousandEntriesLeaveAValidBoundedFile) {
    const std::array<const CategoryLogger *, 7> loggers = {&CategoryLogger::network(),   &CategoryLogger::ui(),
                                                           &CategoryLogger::lifecycle(), &CategoryLogger::performance(),
                                                           &CategoryLogger::error(),     &CategoryLogger::terminal(),
                                                           &CategoryLogger::state()};
    constexpr int total = 100'000;
    for (int i = 0; i < total; ++i) {
        // Entry i goes to logger i % 7, so entry 8 is logged by ui, and the categories are
        // interleaved in one file rather than written in blocks.
        loggers[static_cast<std::size_t>(i) % loggers.size()]->log(
            LogLevel::info, "acceptance entry " + std::to_string(i),
            LogMetadata{{"index", std::to_string(i)}, {"detail", std::string(120, 'd')}, {"token", "hidden"}});
    }
    FileLogWriter &writer = FileLogWriter::shared();
    // Appends finish in the background. Reading the count or the file before this wait would race
    // with them.
    writer.waitForBackgroundAppends();
    EXPECT_EQ(writer.writeCount(), total);

    const std::filesystem::path file = stateHome / "QuenlarkGUI" / "app.log";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask strips the file type bits from st_mode and leaves the permissions; 0600 is read and
    // write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_LE(static_cast<std::int64_t>(info.st_size), FileLogWriter::maxSize);

    std::ifstream stream(file);
    std::string line;
    int lines = 0;
    // The size limit may cost the oldest entries, so the first index found need not be 0. Starting
    // at -1 accepts any first index, and later ones must only grow: a gap passes, a repeated or
    // reordered entry fails.
    int lastIndex = -1;
    while (std::getline(stream, line)) {
        ++lines;
        const auto entry = LogEntry::fromJSONLine(line);
        ASSERT_TRUE(entry.has_value()) << line.substr(0, 200);
        EXPECT_EQ(entry->metadata->at("token"), "[redacted]");
        const int index = std::stoi(entry->metadata->at("index"));
        EXPECT_GT(index, lastIndex);
        lastIndex = index;
    }
    EXPECT_GT(lines, 1000);
    // Whatever was cut to stay within the limit, the newest entry, 99999, must still be the last
    // line.
    EXPECT_EQ(lastIndex, total - 1);
    EXPECT_EQ(writer.stats().droppedWriteCount, 0);
}

TEST(LogAcceptance, EntriesReachTheJournalWithTheirCategory) {
    if (::access("/run/systemd/journal/socket", W_OK) != 0)
        GTEST_SKIP() << "no systemd journal runs here";
    // A fresh UUID keeps entries from earlier runs from matching, and it holds no quote that could
    // end the shell string below.
    const std::string marker = "journal check " + makeUUIDString();
    CategoryLogger::terminal().log(LogLevel::warning, marker);
    // journalctl joins matches on different fields with AND, so finding the marker also proves
    // that the subsystem and category fields were stored.
    const std::string command =
        "journalctl --no-pager -o cat QUENLARK_SUBSYSTEM=com.quenlark.gui QUENLARK_CATEGORY=terminal "
        "MESSAGE='" +
        marker + "' 2>/dev/null";
    // The journal may show an entry with a delay, so the query is repeated for up to ten seconds,
    // with a pause of 100 ms after each miss.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string output;
    while (std::chrono::steady_clock::now() < deadline && output.find(marker) == std::string::npos) {
        output.clear();
        if (FILE *pipe = ::popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe))
                output += buffer;
            ::pclose(pipe);
        }
        if (output.find(marker) == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(output.find(marker), std::string::npos);
}

} // namespace
