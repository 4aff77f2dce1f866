/*
 * Checks that a log entry survives the trip through jsonLine and back through fromJSONLine, and
 * which lines the reader refuses. Writing must give one physical line per entry, whatever the
 * message holds, because the log is read line by line. Reading either yields a whole entry or
 * nothing; a bad field is not replaced by a default. The remaining tests cover what both
 * directions rest on: the names and order of levels, the names of categories, and the form of new
 * ids.
 */
#include "foundation/LogEntry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <set>

using namespace Quenlark;

namespace {

TEST(LogEntry, JSONLineForm) {
    LogEntry entry{"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0",
                   dateFromMilliseconds(1769860800987),
                   LogLevel::warning,
                   LogCategory::terminal,
                   "line\nbreak \"quoted\"",
                   LogMetadata{{"k", "v"}}};
    const std::string line = entry.jsonLine();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json["id"], "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0");
    // The 987 milliseconds in the entry are cut, not rounded; rounding would give 12:00:01Z.
    EXPECT_EQ(json["timestamp"], "2026-01-31T12:00:00Z");
    EXPECT_EQ(json["level"], "warning");
    EXPECT_EQ(json["category"], "terminal");
    EXPECT_EQ(json["message"], "line\nbreak \"quoted\"");
    EXPECT_EQ(json["metadata"]["k"], "v");

    entry.metadata.reset();
    // Missing metadata leaves the key out instead of writing null, though the reader accepts null
    // too.
    EXPECT_FALSE(nlohmann::json::parse(entry.jsonLine()).contains("metadata"));

    const auto back = LogEntry::fromJSONLine(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->message, "line\nbreak \"quoted\"");
    EXPECT_EQ(millisecondsSince1970(back->timestamp), 1769860800000); // whole seconds
}

TEST(LogEntry, Reading) {
    // The base lacks both braces and the level, so each case can add its own; closing it at once
    // gives the case with a missing level.
    const std::string base =
        R"("id":"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0","timestamp":"2026-01-31T12:00:00Z","category":"ui","message":"m")";
    struct Case {
        std::string line;
        bool decodes;
    } cases[] = {
        {"{" + base + R"(,"level":"info"})", true},
        {"{" + base + R"(,"level":"info","metadata":null,"extra":[1]})", true},
        {"{" + base + R"(,"level":"WARN"})", false},
        {"{" + base + R"(,"level":"Warning"})", false},
        {"{" + base + R"(,"level":"info","metadata":{"k":1}})", false},
        {"{" + base + "}", false},
        {R"({"id":"nope","timestamp":"2026-01-31T12:00:00Z","level":"info","category":"ui","message":"m"})", false},
        {R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0","timestamp":"2026-01-31","level":"info","category":"ui","message":"m"})",
         false},
        {R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0","timestamp":"2026-01-31T12:00:00Z","level":"info","category":"UI","message":"m"})",
         false},
        {"not json", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LogEntry::fromJSONLine(c.line).has_value(), c.decodes) << c.line;
    // The id was given in lower case and comes back in upper case, so ids compare equal as plain
    // strings after reading.
    EXPECT_EQ(LogEntry::fromJSONLine("{" + base + R"(,"level":"info"})")->id, "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0");
}

TEST(LogEntry, LevelsAndCategories) {
    EXPECT_GT(LogLevel::warning, LogLevel::info);
    EXPECT_LT(LogLevel::debug, LogLevel::error);
    EXPECT_LE(LogLevel::info, LogLevel::info);
    EXPECT_EQ(parseLogLevel("error"), LogLevel::error);
    EXPECT_EQ(parseLogLevel("Error"), std::nullopt);
    EXPECT_EQ(parseLogCategory("codex"), LogCategory::codex);
    EXPECT_EQ(parseLogCategory("Codex"), std::nullopt);
}

TEST(LogEntry, NewEntriesHaveFreshCanonicalIds) {
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = LogEntry::make(LogLevel::info, LogCategory::ui, "m", std::nullopt).id;
        EXPECT_EQ(canonicalUUIDString(id), id);
        // Position 14 follows two groups and their hyphens (8 + 1 + 4 + 1) and holds the UUID
        // version; 4 means a random one.
        EXPECT_EQ(id[14], '4');
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000u);
}

TEST(LogEntry, InvalidUTF8IsReplacedNotLost) {
    // 0xFF cannot occur in UTF-8, and 0xC3 is a lead byte without its continuation. Neither may
    // make the line unreadable.
    LogEntry entry = LogEntry::make(LogLevel::info, LogCategory::ui, "bad \xff byte", LogMetadata{{"k", "\xc3"}});
    const auto back = LogEntry::fromJSONLine(entry.jsonLine());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->message, "bad \uFFFD byte");
}

} // namespace
