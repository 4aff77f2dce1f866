// The transcript's pure pieces: the merger as a table of block sequences,
// the folded search, the copied text and the row identifiers.

#include "inspector/ChatBlockMerger.h"
#include "inspector/ChatBlockPresentation.h"
#include "inspector/ChatTranscriptText.h"
#include "inspector/TranscriptSearch.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

// The optional fields come last, so a case can give just role and content, or add an item id as
// the third value. Reaching the timestamp takes two nullopt values first.
struct B {
    std::string role;
    std::string content;
    std::optional<std::string> itemId = std::nullopt;
    std::optional<std::string> id = std::nullopt;
    std::optional<std::int64_t> timestampMs = std::nullopt;
};

// Every block gets the same run and node, so cases differ only in what they spell out. The
// fallback id is refreshed last, when all the other fields are set.
ChatBlock make(const B &b) {
    ChatBlock block;
    block.role = b.role;
    block.content = b.content;
    block.itemId = b.itemId;
    block.id = b.id;
    block.timestampMs = b.timestampMs;
    block.runId = "r1";
    block.nodeId = "n";
    block.refreshFallbackId();
    return block;
}

} // namespace

TEST(ChatBlockMerger, IngestCases) {
    struct Case {
        const char *name;
        std::vector<B> blocks;
        std::vector<std::string> contents; // the transcript afterwards
        // The three numbers count blocks appended, replaced in place and merged, in that order;
        // each case expects one of them to be 1.
        ChatBlockMergeResult last;         // the result of the last ingest
    };
    // Two characters of overlap are the least that joins blocks with different item ids: "hello
    // wor" and "orld and more" share "or" and become "hello world and more", while a shared "r"
    // alone leaves two blocks. Text that contains the earlier text takes its place.
    const std::vector<Case> cases = {
        {"same item id, role tool: replaced in place",
         {{"tool", "first", "t1"}, {"assistant", "between"}, {"tool", "second", "t1"}},
         {"second", "between"},
         {0, 1, 0}},
        {"assistant continuation without ids: merged",
         {{"assistant", "Reading the ticket"}, {"assistant", "Reading the ticket and the handler."}},
         {"Reading the ticket and the handler."},
         {0, 0, 1}},
        {"assistant pieces without containment or overlap: two blocks",
         {{"assistant", "Plan ready."}, {"assistant", "Now testing."}},
         {"Plan ready.", "Now testing."},
         {1, 0, 0}},
        {"new item id, overlap of two characters: merged",
         {{"assistant", "hello wor", "m1"}, {"assistant", "orld and more", "m2"}},
         {"hello world and more"},
         {0, 0, 1}},
        {"new item id, overlap of one character: appended",
         {{"assistant", "hello wor", "m1"}, {"assistant", "rld and more", "m2"}},
         {"hello wor", "rld and more"},
         {1, 0, 0}},
        {"growing fragments under one item id: one block",
         {{"assistant", "Reading", "m"}, {"assistant", "Reading the", "m"}, {"assistant", "Reading the ticket", "m"}},
         {"Reading the ticket"},
         {0, 0, 1}},
        {"a tool block after an assistant block is never merged",
         {{"assistant", "Running"}, {"tool", "Running tests"}},
         {"Running", "Running tests"},
         {1, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChatBlockMerger merger;
        ChatBlockMergeResult result;
        // Overwritten on each round, so only the result of the last block is compared, not a sum.
        for (const auto &b : c.blocks)
            result = merger.ingest(make(b));
        std::vector<std::string> contents;
        for (const auto &block : merger.blocks())
            contents.push_back(block.content);
        EXPECT_EQ(contents, c.contents);
        EXPECT_EQ(result, c.last);
    }
}

TEST(ChatBlockMerger, KeysOfReplacedBlocksKeepPointingAtTheirPosition) {
    ChatBlockMerger merger;
    merger.ingest(make({"assistant", "Plan", "m1"}));
    // The longer text contains "Plan", so it joins the existing block though its item id is new.
    // Both ids must then lead to position 0.
    merger.ingest(make({"assistant", "Plan ready", "m2"})); // merged into position 0 under m2
    ASSERT_EQ(merger.blocks().size(), 1u);
    EXPECT_EQ(merger.indexOfLifecycleId("m1"), 0u);
    EXPECT_EQ(merger.indexOfLifecycleId("m2"), 0u);
    EXPECT_EQ(merger.indexOfLifecycleId("never-placed"), std::nullopt);
}

TEST(TranscriptSearch, FoldsCaseDiacriticsAndRoleNames) {
    const std::vector<ChatBlock> blocks = {make({"agent", "Résumé drafted"}), make({"tool", "grep café"}),
                                           make({"stderr", "a &lt;b&gt;"})};
    // Gives back the stored content, so the expectations show that folding and decoding serve the
    // comparison only and leave the blocks unchanged.
    auto contents = [&](std::string_view query) {
        std::vector<std::string> out;
        for (const auto &block : filterBlocksBySearch(blocks, query))
            out.push_back(block.content);
        return out;
    };
    // A query of nothing but spaces filters nothing out.
    EXPECT_EQ(contents("   ").size(), 3u);
    EXPECT_EQ(contents("RESUME"), std::vector<std::string>{"Résumé drafted"});
    EXPECT_EQ(contents("assistant"), std::vector<std::string>{"Résumé drafted"}); // by display name
    // Words are matched separately and in any order, but all of them must be in the same block.
    // That is why "cafe resume", whose words sit in two blocks, finds none.
    EXPECT_EQ(contents("cafe grep"), std::vector<std::string>{"grep café"});
    EXPECT_EQ(contents("cafe resume").size(), 0u);
    EXPECT_EQ(contents("<b>"), std::vector<std::string>{"a &lt;b&gt;"}); // entities decoded on both sides
    EXPECT_EQ(contents("&lt;b"), std::vector<std::string>{"a &lt;b&gt;"});
}

TEST(ChatTranscriptText, HeadersBodiesAndPrivacy) {
    const std::vector<ChatBlock> blocks = {make({"agent", "It &amp; it", std::nullopt, std::nullopt, 1000}),
                                           make({"tool_call", "{}"}), make({"prompt", "do it"})};
    // A fixed text instead of a real conversion keeps the result independent of the time zone.
    // Only the first block has a timestamp, so only its header gets a time.
    auto time = [](const ChatBlock &b) -> std::optional<std::string> {
        return b.timestampMs ? std::optional<std::string>("10:00:01") : std::nullopt;
    };
    // One empty line separates the blocks, none follows the last, and entities in the body are
    // decoded.
    EXPECT_EQ(chatTranscriptText(blocks, time, false), "[10:00:01] ASSISTANT\nIt & it\n\nTOOL CALL\n{}\n\nUSER\ndo it");
    // Privacy mode replaces the bodies alone, each with a notice that fits its role; times and
    // headers stay.
    EXPECT_EQ(chatTranscriptText(blocks, time, true),
              "[10:00:01] ASSISTANT\n[assistant response hidden in privacy mode]\n\nTOOL CALL\n[tool call hidden in "
              "privacy mode]\n\nUSER\n[prompt hidden in privacy mode]");
    EXPECT_EQ(chatTranscriptText({}, time, false), "");
}

TEST(ChatTranscriptText, RowIdentifiersAndStyles) {
    // The colon, the slash and the space each become a hyphen. The next case keeps a letter with
    // an accent, the underscore, the hyphen and the dot.
    EXPECT_EQ(logsRowAccessibilityIdentifier(make({"tool", "x", "run:1/a b"})), "logs.block.run-1-a-b");
    EXPECT_EQ(logsRowAccessibilityIdentifier(make({"tool", "x", "é_1-2.3"})), "logs.block.é_1-2.3");
    // The role is trimmed and lower-cased before the lookup; a role that isn't known gets the
    // "other" style.
    EXPECT_EQ(chatBlockStyle(" Assistant ").name, "assistant");
    EXPECT_EQ(chatBlockStyle("critic").name, "other");
    struct Case {
        const char *role;
        int limit;
    };
    for (const auto &[role, limit] : std::vector<Case>{
             {"assistant", 24}, {"prompt", 8}, {"tool_call", 6}, {"tool_result", 6}, {"stderr", 3}, {"system", 3}}) {
        SCOPED_TRACE(role);
        const int n = chatBlockStyle(role).collapsedLineLimit;
        EXPECT_EQ(n, limit);
        // Builds exactly n lines: one to start with, then n - 1 more. For a limit of 3 that is
        // three lines, which stay open, while a fourth makes the text collapsible.
        std::string text = "x";
        for (int i = 1; i < n; ++i)
            text += "\nx";
        EXPECT_FALSE(chatBlockIsCollapsible(text, n));
        EXPECT_TRUE(chatBlockIsCollapsible(text + "\nx", n));
    }
    // Length counts as well as lines: a single line of 12000 characters stays open, and one
    // character more makes it collapsible.
    EXPECT_FALSE(chatBlockIsCollapsible(std::string(12000, 'a'), 3));
    EXPECT_TRUE(chatBlockIsCollapsible(std::string(12001, 'a'), 3));
}
