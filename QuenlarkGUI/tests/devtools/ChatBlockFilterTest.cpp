// The transcript noise filter and the block reader of chat events: the
// filter's cases as a table, an unusable custom pattern logged and replaced
// by the default, and the envelope rule of the reader.

#include "devtools/ChatBlockFilter.h"
#include "devtools/ChatProviders.h"
#include "support/RecordingSystemLogSink.h"

#include <gtest/gtest.h>

namespace chatblockfiltertest {

using namespace Quenlark;

namespace {

ChatBlock block(std::string role, std::string content) {
    ChatBlock b;
    b.role = std::move(role);
    b.content = std::move(content);
    b.refreshFallbackId();
    return b;
}

} // namespace

TEST(ChatBlockFilter, NoiseCases) {
    struct Case {
        const char *name;
        ChatBlock block;
        bool hide;
        bool noise;
    };
    const std::vector<Case> cases = {
        {"hiding off", block("system", "warning: disk almost full"), false, false},
        {"system warning line", block("system", "warning: disk almost full"), true, true},
        {"status in capitals with spaces", block("  STATUS \n", "WARNING: retrying"), true, true},
        {"assistant never noise", block("assistant", "warning: careful"), true, false},
        {"tool never noise", block("tool", "warning: careful"), true, false},
        {"blank stderr", block("stderr", "  \n \n"), true, true},
        {"timestamped WARN, empty line, WARNING line",
         block("stderr", "2026-01-02T03:04:05.678Z WARN retry scheduled\n\nWARNING: slow"), true, true},
        {"one ordinary line more",
         block("stderr", "2026-01-02T03:04:05.678Z WARN retry scheduled\n\nWARNING: slow\nreal output"), true, false},
        {"timestamp and level alone", block("stderr", "2026-01-02T03:04:05Z ERROR"), true, false},
        {"error codex_ in lower case", block("stderr", "error codex_exec: failed"), true, true},
        {"no space before codex_", block("stderr", "errorcodex_exec: failed"), true, false},
        {"rollout path", block("system", "state db missing rollout path for thread"), true, true},
        {"line separators split lines", block("stderr", "warning: a\u2028warning: b"), true, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChatBlockFilter::isNoise(c.block, c.hide), c.noise) << c.name;
}

TEST(ChatBlockFilter, CustomPatterns) {
    const ChatBlock progress = block("stderr", "progress 40%");
    EXPECT_TRUE(ChatBlockFilter::isNoise(progress, true, std::string("^progress \\d+%$")));
    EXPECT_FALSE(ChatBlockFilter::isNoise(progress, true, std::string("   "))); // blank: the default

    ScopedRecordingSink sink;
    const ChatBlock warning = block("stderr", "warning: x");
    EXPECT_TRUE(ChatBlockFilter::isNoise(warning, true, std::string(" ( "))); // falls back to the default
    int logged = 0;
    for (const auto &line : sink->lines()) {
        if (line.text.find("Invalid custom noise regex, falling back to default") != std::string::npos) {
            ++logged;
            EXPECT_NE(line.text.find("pattern_length=1"), std::string::npos) << line.text;
        }
    }
    EXPECT_EQ(logged, 1);
    // A blank pattern falls back without a word.
    ChatBlockFilter::isNoise(warning, true, std::string("  "));
    EXPECT_EQ(sink->lines().size(), 1u);
}

TEST(ChatBlockReader, BareWrappedAndBrokenEnvelopes) {
    const std::string bare = R"({"id":"b1","role":"assistant","content":"hi","nodeId":"n"})";
    const auto expected = decodeChatBlockFromJSONText(bare);
    ASSERT_TRUE(expected);
    EXPECT_EQ(decodeChatBlockFromJSONText("  " + bare + "\n"), expected);
    EXPECT_EQ(decodeChatBlockFromJSONText(R"({"block":)" + bare + "}"), expected);
    EXPECT_EQ(decodeChatBlockFromJSONText(R"({"data":)" + bare + "}"), expected);
    EXPECT_EQ(decodeChatBlockFromJSONText(R"({"block":null,"data":)" + bare + "}"), expected);
    EXPECT_EQ(decodeChatBlockFromJSONText(R"({"block":)" + bare + R"(,"data":{"role":"user","content":"x"}})"),
              expected);
    // A "block" that is there but no block spoils the envelope.
    EXPECT_FALSE(decodeChatBlockFromJSONText(R"({"block":{"role":"assistant"},"data":)" + bare + "}"));
    EXPECT_FALSE(decodeChatBlockFromJSONText(R"({"block":"text","data":)" + bare + "}"));
    EXPECT_FALSE(decodeChatBlockFromJSONText("{}"));
    EXPECT_FALSE(decodeChatBlockFromJSONText("   "));
    EXPECT_FALSE(decodeChatBlockFromJSONText("not json"));
    EXPECT_FALSE(decodeChatBlockFromJSONText(std::string(300, '[') + std::string(300, ']')));
}

} // namespace chatblockfiltertest
