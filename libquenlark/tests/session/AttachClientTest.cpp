// The attach client's reading of the attach reply: only the top-level member decides.
#include "AttachClient.h"

#include <gtest/gtest.h>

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
