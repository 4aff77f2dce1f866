// The attach client: its reading of the attach reply (only the top-level member decides) and the
// terminal answers it drops after the replay.
#include "AttachClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quenlark;

// Replies are read as JSON: only the top-level member decides, whatever the texts inside say.
TEST(SessionAttachClient, RepliesAreReadAsJson) {
    struct Case {
        const char *name;
        std::string reply;
        bool failed;
        std::string replay;
    };
    const Case cases[] = {
        {"replay",
         R"({"jsonrpc":"2.0","id":1,"result":{"id":"s","replayBase64":"AP8="}})"
         "\n",
         false, std::string("\0\xff", 2)},
        {"empty replay", R"({"result":{"replayBase64":""}})", false, ""},
        {"replay not base64", R"({"result":{"replayBase64":"!!"}})", false, ""},
        {"no replay", R"({"result":{}})", false, ""},
        {"session titled error", R"({"result":{"id":"s","title":"error","replayBase64":"aGk="}})", false, "hi"},
        {"title that looks like a member",
         R"({"result":{"title":"\"error\":{\"replayBase64\":\"eA==\"}","replayBase64":"aGk="}})", false, "hi"},
        {"error reply", R"({"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"session not found"}})", true, ""},
        {"error beside a result", R"({"result":{},"error":null})", true, ""},
        {"result not an object", R"({"result":"error"})", true, ""},
        {"not JSON", R"({"result":{"replayBase64":"aGk="})", true, ""},
        {"not an object", R"(["result"])", true, ""},
    };
    for (const auto &c : cases) {
        auto outcome = connect::readAttachReply(c.reply);
        EXPECT_EQ(outcome.failed, c.failed) << c.name;
        EXPECT_EQ(outcome.replay, c.replay) << c.name;
    }
}

// After the replay the client asks the terminal for its status and drops what the terminal
// answered until then (the answers to the replay's queries); what follows the last expected
// answer goes to the session.
TEST(SessionAttachClient, TheTerminalsAnswersToTheReplayAreDropped) {
    using namespace std::chrono_literals;
    struct Case {
        const char *name;
        std::string replay;
        std::string terminalSends;
        std::string forwarded;
    };
    const std::string ok(connect::kStatusAnswer);
    const std::string ask(connect::kStatusRequest);
    const Case cases[] = {
        {"answers before ours are dropped", "x\x1b[6ny", "\x1b[12;1R" + ok + "typed", "typed"},
        {"nothing after ours", "plain", ok, ""},
        {"a status request in the replay: two answers", "a" + ask + "b", ok + "\x1b[>1;10;0c" + ok + "ls\r", "ls\r"},
        {"no answer: everything goes on at the limit", "plain", "typed early", "typed early"},
    };
    for (const auto &c : cases) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(write(in[1], c.terminalSends.data(), c.terminalSends.size()),
                  static_cast<ssize_t>(c.terminalSends.size()));
        const auto settled = connect::settleReplayAnswers(in[0], out[1], c.replay, 300ms);
        ASSERT_TRUE(settled) << c.name;
        EXPECT_EQ(*settled, c.forwarded) << c.name;
        char asked[16] = {};
        EXPECT_EQ(read(out[0], asked, sizeof asked), static_cast<ssize_t>(ask.size())) << c.name;
        EXPECT_EQ(std::string(asked), ask) << c.name;
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
    }
}

// Only a replay that asks the terminal something is followed by the status request.
TEST(SessionAttachClient, RepliesThatAskTheTerminal) {
    struct Case {
        std::string replay;
        bool asks;
    };
    const Case cases[] = {
        {"plain text\r\n$ ", false},
        {"\x1b[1;31mred\x1b[0m \x1b[2J\x1b[?2004h", false},
        {"\x1b]0;title\x07\x1b]11;rgb:0000/0000/0000\x07", false},
        {"\x1b[6n", true},
        {"a\x1b[5nb", true},
        {"\x1b[c", true},
        {"\x1b[>c", true},
        {"\x1b[?2004$p", true},
        {"\x1b[18t", true},
        {"\x1b[8;24;80t", false},
        {"\x1b]11;?\x07", true},
        {"\x1b]4;1;?\x1b\\", true},
        {"cut short \x1b[", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(connect::replayAsksTheTerminal(c.replay), c.asks) << testing::PrintToString(c.replay);
}
