#include "TempLogDirectory.h"
#include "foundation/FileLogWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>

namespace filelogwritertests {

using namespace Quenlark;
using namespace std::chrono;

namespace {

namespace fs = std::filesystem;

LogEntry entryAt(Date timestamp, std::string message) {
    return LogEntry{makeUUIDString(), timestamp, LogLevel::info, LogCategory::state, std::move(message), std::nullopt};
}

LogEntry recentEntry(std::string message) { return entryAt(currentDate(), std::move(message)); }

Date oldDate() { return currentDate() - hours(24 * 8); }

std::vector<std::string> fileLines(const fs::path &path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

void writeLines(const fs::path &path, const std::vector<std::string> &lines) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const auto &line : lines)
        file << line << '\n';
}

unsigned fileMode(const fs::path &path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

std::string padding(std::size_t size) { return std::string(size, 'p'); }

TEST(FileLogWriter, FirstRunCreatesDirectoryAndPrivateFile) {
    TempDirectory temp;
    const fs::path dir = temp.path() / "state" / "QuenlarkGUI";
    FileLogWriter writer(dir);
    ASSERT_TRUE(fs::exists(dir / "app.log"));
    EXPECT_EQ(fs::file_size(dir / "app.log"), 0u);
    EXPECT_EQ(fileMode(dir / "app.log"), 0600u);
    EXPECT_EQ(fileMode(dir), 0700u);
    writer.append(recentEntry("first"));
    const auto lines = fileLines(dir / "app.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(LogEntry::fromJSONLine(lines[0])->message, "first");
    EXPECT_EQ(writer.existingLogFileURL(), dir / "app.log");
}

TEST(FileLogWriter, StartRemovesTemporariesOfAnUnfinishedRotation) {
    TempDirectory temp;
    const fs::path dir = temp.path();
    writeLines(dir / "app.log", {"kept"});
    const std::vector<std::string> stale = {"app.log.Ab12Cd", "app.log.000000"};
    const std::vector<std::string> others = {"app.log.1", "app.log.Ab12Cd7", "app.log.ab-12c", "other.log.Ab12Cd",
                                             "notes.txt"};
    for (const auto &name : stale)
        writeLines(dir / name, {"half a rotation"});
    for (const auto &name : others)
        writeLines(dir / name, {"not ours"});

    FileLogWriter writer(dir);
    for (const auto &name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto &name : others)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(fileLines(dir / "app.log"), std::vector<std::string>{"kept"});
}

TEST(FileLogWriter, SizeIsCheckedOnEvery200thWrite) {
    TempDirectory temp;
    std::vector<std::string> old;
    for (int i = 0; i < 200; ++i)
        old.push_back(entryAt(oldDate(), "old " + padding(30'000)).jsonLine());
    fs::create_directories(temp.path());
    writeLines(temp.path() / "app.log", old); // about 6,000,000 bytes, all older than 7 days
    FileLogWriter writer(temp.path());
    ASSERT_GT(writer.logFileSize(), FileLogWriter::maxSize);
    for (int i = 0; i < 199; ++i)
        writer.append(recentEntry("new " + std::to_string(i)));
    EXPECT_GT(writer.logFileSize(), FileLogWriter::maxSize);
    writer.append(recentEntry("new 199"));
    // 400 lines: the older half (the 200 old lines) is dropped, the newer half stays.
    const auto lines = fileLines(temp.path() / "app.log");
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(LogEntry::fromJSONLine(lines.front())->message, "new 0");
    EXPECT_EQ(LogEntry::fromJSONLine(lines.back())->message, "new 199");
    EXPECT_EQ(fileMode(temp.path() / "app.log"), 0600u);
    // The handle was reopened: appends go on.
    writer.append(recentEntry("after rotation"));
    EXPECT_EQ(writer.readRecentEntries(1).at(0).message, "after rotation");
}

TEST(FileLogWriter, RotationChecksOnlyTheOlderHalf) {
    TempDirectory temp;
    // 220 old lines + 200 new = 420; the older half is positions 0..209.
    std::vector<std::string> lines;
    for (int i = 0; i < 220; ++i) {
        if (i == 3 || i == 215)
            lines.push_back("not json " + padding(27'000));
        else
            lines.push_back(entryAt(oldDate(), "old " + std::to_string(i) + " " + padding(27'000)).jsonLine());
    }
    writeLines(temp.path() / "app.log", lines);
    FileLogWriter writer(temp.path());
    for (int i = 0; i < 200; ++i)
        writer.append(recentEntry("new " + std::to_string(i)));
    const auto kept = fileLines(temp.path() / "app.log");
    ASSERT_EQ(kept.size(), 210u);
    EXPECT_TRUE(LogEntry::fromJSONLine(kept[0])->message.starts_with("old 210 "));
    EXPECT_TRUE(kept[5].starts_with("not json")); // in the newer half: kept as it is
    EXPECT_EQ(LogEntry::fromJSONLine(kept[10])->message, "new 0");
    EXPECT_EQ(writer.countLogLines(), 210);
    EXPECT_EQ(writer.readRecentEntries(1000).size(), 209u);
}

// A fixed "now" for rotations: 2026-01-31T12:00:00Z.
Date fixedNow() { return dateFromMilliseconds(1769860800000); }

TEST(FileLogWriter, EntriesExactlyAtTheAgeLimitAreDropped) {
    TempDirectory temp;
    const Date cutoff = fixedNow() - seconds(FileLogWriter::maxAgeSeconds);
    // 200 lines + 200 appends: the older half is exactly these 200 lines.
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
        const Date when = i % 2 == 0 ? cutoff : cutoff + seconds(1);
        lines.push_back(entryAt(when, (i % 2 == 0 ? "at limit " : "inside ") + padding(30'000)).jsonLine());
    }
    writeLines(temp.path() / "app.log", lines);
    FileLogWriter writer(temp.path(), fixedNow);
    for (int i = 0; i < 200; ++i)
        writer.append(entryAt(fixedNow(), "new"));
    const auto entries = writer.readRecentEntries(1000);
    ASSERT_EQ(entries.size(), 300u);
    for (std::size_t i = 0; i < 100; ++i)
        EXPECT_TRUE(entries[i].message.starts_with("inside ")) << i;
    EXPECT_EQ(entries[100].message, "new");
}

TEST(FileLogWriter, RotationKeepsAtMost25000Lines) {
    TempDirectory temp;
    std::vector<std::string> lines;
    // Lines of about 185 bytes: 30,000 pass the size limit, 25,000 stay below it.
    const std::size_t fill = 182 - recentEntry("").jsonLine().size();
    const std::string recentLine = recentEntry(padding(fill + 3)).jsonLine();
    for (int i = 0; i < 29'800; ++i)
        lines.push_back(recentLine);
    writeLines(temp.path() / "app.log", lines);
    FileLogWriter writer(temp.path());
    for (int i = 0; i < 200; ++i)
        writer.append(recentEntry(padding(fill) + std::to_string(1000 + i)));
    const auto kept = fileLines(temp.path() / "app.log");
    EXPECT_EQ(kept.size(), 25'000u);
    EXPECT_EQ(LogEntry::fromJSONLine(kept.back())->message, padding(fill) + "1199");
    EXPECT_LE(writer.logFileSize(), FileLogWriter::maxSize);
}

TEST(FileLogWriter, RotationAlsoTrimsBySize) {
    TempDirectory temp;
    // Recent lines only and fewer than 25,000: age and line rules keep all.
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i)
        lines.push_back(recentEntry("recent " + std::to_string(i) + " " + padding(3000)).jsonLine());
    writeLines(temp.path() / "app.log", lines);
    FileLogWriter writer(temp.path());
    for (int i = 0; i < 200; ++i)
        writer.append(recentEntry("new " + std::to_string(i)));
    EXPECT_LE(writer.logFileSize(), FileLogWriter::maxSize / 2);
    const auto entries = writer.readRecentEntries(100000);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().message, "new 199");
    EXPECT_EQ(static_cast<std::int64_t>(entries.size()), writer.countLogLines());
}

TEST(FileLogWriter, ReadingRecentEntries) {
    TempDirectory temp;
    FileLogWriter writer(temp.path());
    for (int i = 0; i < 6; ++i)
        writer.append(recentEntry(std::string("e").append(std::to_string(i))));
    EXPECT_TRUE(writer.readRecentEntries(0).empty());
    {
        std::ofstream file(writer.logFile(), std::ios::app);
        file << "\n\n{\"broken\":\n";
    }
    const auto recent = writer.readRecentEntries(5);
    ASSERT_EQ(recent.size(), 4u); // the last line is not an entry
    EXPECT_EQ(recent.front().message, "e2");
    EXPECT_EQ(recent.back().message, "e5");
    const LogFileStats stats = writer.stats();
    EXPECT_EQ(stats.entryCount, 7); // the broken line counts, empty lines do not
    EXPECT_EQ(stats.fileURL, writer.logFile());
    EXPECT_EQ(stats.sizeBytes, static_cast<std::int64_t>(fs::file_size(writer.logFile())));
}

TEST(FileLogWriter, ABadByteSpoilsOnlyItsOwnLine) {
    TempDirectory temp;
    writeLines(temp.path() / "app.log", {recentEntry("before").jsonLine(), "{\"message\":\"\xff\"}"});
    FileLogWriter writer(temp.path());
    writer.append(recentEntry("after"));
    const auto entries = writer.readRecentEntries(10);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "before");
    EXPECT_EQ(entries[1].message, "after");
    EXPECT_EQ(writer.countLogLines(), 3);
}

// An error entry whose message carries bytes that are not UTF-8 is shown
// with them marked (U+FFFD), and still counts as an error.
TEST(FileLogWriter, AnEntryWithBadBytesIsShownMarked) {
    TempDirectory temp;
    LogEntry error = recentEntry("disk #FULL# now");
    error.level = LogLevel::error;
    std::string line = error.jsonLine();
    std::replace(line.begin(), line.end(), '#', '\xff');
    writeLines(temp.path() / "app.log", {recentEntry("before").jsonLine(), line});
    FileLogWriter writer(temp.path());
    const auto entries = writer.readRecentEntries(10);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].message, "disk \uFFFDFULL\uFFFD now");
    EXPECT_EQ(entries[1].level, LogLevel::error);
}

// The recent entries come from the file's end, whatever its size and line
// lengths; the line count follows appends, rotation-free replacement and
// a last line without its line feed.
TEST(FileLogWriter, TailAndCountOfALargeFile) {
    TempDirectory temp;
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back(recentEntry(std::to_string(i) + " " + padding(i % 7 == 0 ? 70'000 : 300)).jsonLine());
    writeLines(temp.path() / "app.log", lines);
    FileLogWriter writer(temp.path());
    for (const std::int64_t limit : {1, 2, 5, 500, 5000}) {
        const auto entries = writer.readRecentEntries(limit);
        const std::size_t expected = std::min<std::size_t>(std::size_t(limit), lines.size());
        ASSERT_EQ(entries.size(), expected) << limit;
        EXPECT_TRUE(entries.front().message.starts_with(std::to_string(lines.size() - expected) + " ")) << limit;
        EXPECT_TRUE(entries.back().message.starts_with("2999 ")) << limit;
    }
    EXPECT_EQ(writer.countLogLines(), 3000);
    {
        std::ofstream file(writer.logFile(), std::ios::app | std::ios::binary);
        file << "\n\npartial";
    }
    EXPECT_EQ(writer.countLogLines(), 3001);
    {
        std::ofstream file(writer.logFile(), std::ios::app | std::ios::binary);
        file << " line\n" << recentEntry("last").jsonLine();
    }
    EXPECT_EQ(writer.countLogLines(), 3002);
    EXPECT_EQ(writer.readRecentEntries(1).at(0).message, "last");
    writer.clear();
    EXPECT_EQ(writer.countLogLines(), 0);
    writer.append(recentEntry("fresh"));
    EXPECT_EQ(writer.countLogLines(), 1);
}

TEST(FileLogWriter, ClearEmptiesTheFileAndKeepsCounters) {
    TempDirectory temp;
    FileLogWriter writer(temp.path());
    writer.append(recentEntry("x"));
    writer.clear();
    EXPECT_EQ(fs::file_size(writer.logFile()), 0u);
    EXPECT_EQ(fileMode(writer.logFile()), 0600u);
    const LogFileStats stats = writer.stats();
    EXPECT_EQ(stats.lastWriteError, std::nullopt);
    EXPECT_EQ(stats.droppedWriteCount, 0);
    EXPECT_EQ(writer.writeCount(), 1);
    writer.append(recentEntry("y"));
    EXPECT_EQ(fileLines(writer.logFile()).size(), 1u);
}

TEST(FileLogWriter, FailedWriteIsRecordedAndTheNextAppendRecovers) {
    TempDirectory temp;
    FileLogWriter writer(temp.path());
    writer.append(recentEntry("before"));
    // Make the next write fail for real: the file may not grow any further.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = static_cast<rlim_t>(fs::file_size(writer.logFile()));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    writer.append(recentEntry("lost"));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    LogFileStats stats = writer.stats();
    EXPECT_EQ(stats.droppedWriteCount, 1);
    ASSERT_TRUE(stats.lastWriteError.has_value());
    EXPECT_FALSE(stats.lastWriteError->empty());

    writer.append(recentEntry("after"));
    stats = writer.stats();
    EXPECT_EQ(stats.lastWriteError, std::nullopt);
    EXPECT_EQ(stats.droppedWriteCount, 1);
    const auto entries = writer.readRecentEntries(10);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].message, "after");
}

TEST(FileLogWriter, UnopenableFileIsReportedNotThrown) {
    TempDirectory temp;
    fs::create_directories(temp.path() / "app.log"); // a directory where the file should be
    FileLogWriter writer(temp.path());
    writer.append(recentEntry("nowhere"));
    const LogFileStats stats = writer.stats();
    EXPECT_EQ(stats.droppedWriteCount, 1);
    EXPECT_EQ(stats.lastWriteError, "failed to open log file");
    EXPECT_TRUE(writer.readRecentEntries(10).empty());
}

TEST(FileLogWriter, BackgroundAppendsKeepTheirOrder) {
    TempDirectory temp;
    FileLogWriter writer(temp.path());
    for (int i = 0; i < 1000; ++i)
        writer.appendInBackground(recentEntry(std::to_string(i)));
    writer.waitForBackgroundAppends();
    const auto entries = writer.readRecentEntries(2000);
    ASSERT_EQ(entries.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].message, std::to_string(i));
}

TEST(FileLogWriter, DestructionWritesWhatIsStillQueued) {
    TempDirectory temp;
    {
        FileLogWriter writer(temp.path());
        for (int i = 0; i < 300; ++i)
            writer.appendInBackground(recentEntry("queued"));
    }
    EXPECT_EQ(fileLines(temp.path() / "app.log").size(), 300u);
}

} // namespace

} // namespace filelogwritertests
