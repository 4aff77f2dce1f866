// The tickets screen's plain values: the row preview, the session id hash,
// the Neovim command line and the two least-recently-used caches.

#include "terminal/NeovimSession.h"
#include "tickets/TicketContentLRUCache.h"
#include "tickets/TicketNeovimSessionLRUCache.h"
#include "tickets/TicketPreview.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

// Needs no engine, window or Neovim process: tables of inputs feed the pure functions, and the
// caches are filled by hand. The cache tests read the caches' own containers, a map by ticket id
// beside a list of ids with the most recent first. Both tests end by comparing the two sizes,
// since an id left in only one container would make recency and content disagree. The session
// cache test builds its expected id with ticketNeovimSessionId, so it relies on the format pinned
// by the hash test.
TEST(TicketPreview, TakesTheSummaryElseTheFirstPlainLineAndCutsAtTheLimit) {
    const std::string hundred(100, 'x');
    struct Case {
        const char *name;
        std::string text;
        int maxLength;
        std::string expected;
    } cases[] = {
        {"summary section wins over earlier lines", "First line\n## Summary\n\n  The summary.  \nLater", 92,
         "The summary."},
        {"description heading in any case", "# Title\nIntro\n## DESCRIPTION\n# Sub\nDescribed.", 92, "Described."},
        {"headings and rules skipped", "# Title\n---\n### Sub\n\nPlain line\n", 92, "Plain line"},
        {"one-word metadata key skipped", "- Status: open\nBody", 92, "Body"},
        {"two-word metadata key skipped", "-  Due  date: soon\nBody", 92, "Body"},
        {"three-word key is a preview", "- Owner of record: Ana\nBody", 92, "- Owner of record: Ana"},
        {"bullet without a colon is a preview", "- plain bullet\nBody", 92, "- plain bullet"},
        {"only headings, rules and metadata", "# A\n---\n- Status: x\n- Due date: y", 92, ""},
        {"empty section falls back", "## Summary\n\n# Next\n", 92, ""},
        {"100 characters cut to 89 and dots", hundred, 92, std::string(89, 'x') + "..."},
        {"exactly the limit stays", std::string(92, 'y'), 92, std::string(92, 'y')},
        {"a limit below 5 becomes 4", "abcdef", 2, "a..."},
        {"empty text", "", 92, ""},
    };
    // The three dots count towards the limit: 100 characters at limit 92 keep 89 and end up 92
    // long. A limit of 2 is raised to 4, which leaves one letter and the dots.
    for (const auto &c : cases)
        EXPECT_EQ(ticketPreview(QString::fromStdString(c.text), c.maxLength).toStdString(), c.expected) << c.name;
}

TEST(TicketSessionId, HashesAreFnv1a64AndTheIdJoinsThree) {
    EXPECT_EQ(fnv1a64Hex(""), "cbf29ce484222325");
    EXPECT_EQ(fnv1a64Hex("abc"), "e71fa2190541574b");
    // "abc" is the second argument and its hash, pinned above, sits in the second slot, so
    // argument order is part of the id.
    EXPECT_EQ(ticketNeovimSessionId("", "abc", ""), "ticket-nvim-cbf29ce484222325-e71fa2190541574b-cbf29ce484222325");
    EXPECT_EQ(ticketNeovimSessionId("t", "c", "/d"), ticketNeovimSessionId("t", "c", "/d"));
    // Only the folder differs here; the session cache needs that to tell a moved ticket's session
    // from its old one.
    EXPECT_NE(ticketNeovimSessionId("t", "c", "/d"), ticketNeovimSessionId("t", "c", "/e"));
}

TEST(NeovimCommandLine, QuotesEachWordForTheShell) {
    struct Case {
        const char *program, *file, *expected;
    } cases[] = {
        {"/usr/bin/nvim", "/p/.quenlark/tickets/a.md", "'/usr/bin/nvim' '/p/.quenlark/tickets/a.md'"},
        {"/usr/bin/nvim", "/p/it's", R"('/usr/bin/nvim' '/p/it'"'"'s')"},
        {"/o'k/nvim", "/a b/$x", R"('/o'"'"'k/nvim' '/a b/$x')"},
    };
    // Single quotes keep the space and $x literal. A quote inside a word closes the quoting, adds
    // a double-quoted quote and opens it again, so it's becomes 'it'"'"'s'.
    for (const auto &c : cases)
        EXPECT_EQ(neovimCommandLine(c.program, c.file), c.expected) << c.file;
}

Ticket ticket(const std::string &id, const std::string &content = "text") { return Ticket{id, content, {}, {}, {}}; }

TEST(TicketContentCache, KeepsTheMostRecent32) {
    TicketContentLRUCache cache;
    for (int i = 1; i <= 32; ++i)
        cache.store(ticket("t" + std::to_string(i)));
    // The cache is exactly full with t1 the oldest; the touch makes t2 the oldest, so storing t33
    // must drop t2.
    cache.touch("t1");
    cache.store(ticket("t33"));
    EXPECT_EQ(cache.ticketsById.size(), 32u);
    EXPECT_FALSE(cache.find("t2")) << "the least recent one goes";
    EXPECT_TRUE(cache.find("t1")) << "a touch keeps it";
    EXPECT_EQ(cache.recentIds.front(), "t33");
    EXPECT_EQ(cache.recentIds[1], "t1");

    // Storing a held id replaces its content and must not list the id twice.
    cache.store(ticket("t1", "new"));
    EXPECT_EQ(cache.find("t1")->content, "new");
    EXPECT_EQ(std::count(cache.recentIds.begin(), cache.recentIds.end(), "t1"), 1);
    cache.remove("t1");
    EXPECT_FALSE(cache.find("t1"));
    EXPECT_EQ(cache.recentIds.size(), cache.ticketsById.size());
}

std::vector<std::string> ticketIds(const std::vector<TicketNeovimSession> &sessions) {
    std::vector<std::string> ids;
    for (const auto &s : sessions)
        ids.push_back(s.ticketId);
    return ids;
}

TEST(TicketSessionCache, UpsertEvictsTheSeventhAndAnOldSessionOfTheTicket) {
    TicketNeovimSessionLRUCache cache;
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(cache.upsert("t" + std::to_string(i), "cmd", "/d").evicted.empty());
    // Same pattern with six places: after the touch t2 is the oldest, so t7 pushes it out.
    cache.touch("t1");
    auto seventh = cache.upsert("t7", "cmd", "/d");
    EXPECT_EQ(ticketIds(seventh.evicted), std::vector<std::string>{"t2"});
    EXPECT_EQ(seventh.session.sessionId, ticketNeovimSessionId("t7", "cmd", "/d"));
    EXPECT_EQ(cache.sessionsByTicketId.size(), 6u);

    // The same command and folder keep the session and only move it.
    auto same = cache.upsert("t3", "cmd", "/d");
    EXPECT_TRUE(same.evicted.empty());
    EXPECT_EQ(cache.recentTicketIds.front(), "t3");

    // A new folder (the ticket file moved) gives a new id; the old session goes.
    const std::string oldId = cache.find("t4")->sessionId;
    // The old id was copied beforehand because this call replaces the entry it was read from.
    auto moved = cache.upsert("t4", "cmd", "/elsewhere");
    ASSERT_EQ(moved.evicted.size(), 1u);
    EXPECT_EQ(moved.evicted[0].sessionId, oldId);
    EXPECT_NE(cache.find("t4")->sessionId, oldId);

    EXPECT_EQ(cache.remove("t4")->ticketId, "t4");
    // The first remove hands back the session; a second finds none and returns an empty result.
    EXPECT_FALSE(cache.remove("t4"));
    EXPECT_EQ(cache.recentTicketIds.size(), cache.sessionsByTicketId.size());
}

} // namespace
