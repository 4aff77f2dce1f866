// The runs list read straight from the text: for the plain form it gives the
// list the general decoding gives; everything else it leaves alone.

#include "gateway/RunListDecoding.h"
#include "gateway/ModelReplyTypes.h"
#include "gateway/ReplyDecoding.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

// The yardstick for the comparison below: the general decoder reads the same text, with "runs" as
// the wrapper key it is given. Its error is kept, so that a reply it refuses can be explained in
// the failure message.
std::expected<std::vector<RunSummary>, CallError> generalRunList(std::string_view reply) {
    return decodeReply<std::vector<RunSummary>>(reply, {"runs"});
}

} // namespace

TEST(PlainRunList, GivesTheListOfTheGeneralDecoding) {
    // The fourth reply is made of four adjacent literals that join into one string, and it is read
    // again below as replies[3], so a new reply belongs after it. The last reply holds both ends
    // of the signed 64-bit range, 9223372036854775807 and -9223372036854775808, which have to come
    // through exactly.
    const char *replies[] = {
        "[]",
        R"({"runs":[]})",
        R"( { "runs" : [ {"runId":"r1"} ] } )",
        R"([{"runId":"r1","workflowName":"  review \n","workflowPath":"-","status":"Waiting_Approval",)"
        R"("startedAtMs":1704067200000,"finishedAtMs":-5,"summary":{"total":12,"finished":7,"failed":-1},)"
        R"("errorJson":"  {\"code\":1} "},)"
        R"({"runId":" r2 ","status":"no such status","summary":{},"errorJson":"\u2014","workflowName":""}])",
        R"({"runs":[{"startedAtMs":9223372036854775807,"runId":"r\u00e9\ud83d\ude00","status":"running",)"
        R"("summary":{"a":0,"b":9223372036854775807,"c":-9223372036854775808}},{"runId":"r4"}]})",
    };
    for (const char *reply : replies) {
        SCOPED_TRACE(reply);
        const auto plain = decodePlainRunList(reply);
        const auto general = generalRunList(reply);
        // Both results need a value before they are dereferenced; a plain decoder that declines
        // one of these replies stops the test here.
        ASSERT_TRUE(plain.has_value());
        ASSERT_TRUE(general.has_value()) << general.error().description();
        EXPECT_EQ(*plain, *general);
    }
    // The fields are what they read as, not only alike.
    const auto runs = decodePlainRunList(replies[3]);
    ASSERT_TRUE(runs && runs->size() == 2);
    // The blanks and the line break around a name are dropped, while a run id keeps its own: " r2
    // " is expected unchanged further down.
    EXPECT_EQ((*runs)[0].workflowName, "review");
    // A lone "-" reads as no value, and so does the empty workflow name of the second run.
    EXPECT_EQ((*runs)[0].workflowPath, std::nullopt);
    // "Waiting_Approval" is recognised in spite of its capitals and its underscore.
    EXPECT_EQ((*runs)[0].status, RunStatus::waitingApproval);
    EXPECT_EQ((*runs)[0].startedAtMs, 1704067200000);
    EXPECT_EQ((*runs)[0].summary, (NodeCounts{{"failed", -1}, {"finished", 7}, {"total", 12}}));
    // The outer blanks go, but the content stays text and is not parsed into a value.
    EXPECT_EQ((*runs)[0].errorJson, R"({"code":1})");
    EXPECT_EQ((*runs)[1].runId, " r2 ");
    EXPECT_EQ((*runs)[1].workflowName, std::nullopt);
    EXPECT_EQ((*runs)[1].summary, NodeCounts{});
}

TEST(PlainRunList, LeavesEveryOtherReplyToTheGeneralDecoding) {
    // Two numbers sit just past a limit: 9223372036854775808 is one more than a signed 64-bit
    // integer holds, and 18446744073709551615 is the largest unsigned one. The byte \xff in the
    // last reply cannot occur in UTF-8.
    const char *replies[] = {
        // Envelopes, failures and other wrappers.
        R"({"ok":true,"data":[{"runId":"r1"}]})",
        R"({"data":[{"runId":"r1"}]})",
        R"({"ok":false,"error":"boom"})",
        R"({"runs":[{"runId":"r1"}],"ok":false})",
        R"({"runs":[{"runId":"r1"}],"next":2})",
        R"({"items":[{"runId":"r1"}]})",
        R"({"runs":null})",
        R"({"runs":{"runId":"r1"}})",
        // Runs with other keys, other value types or a key twice.
        R"([{"id":"r1"}])",
        R"([{"runId":"r1","workflow":"w"}])",
        R"([{"runId":"r1","startedAt":"2024-01-01T00:00:00Z"}])",
        R"([{"runId":"r1","error":{"code":1}}])",
        R"([{"runId":"r1","status":null}])",
        R"([{"runId":7}])",
        R"([{"runId":"r1","startedAtMs":"1704067200000"}])",
        R"([{"runId":"r1","startedAtMs":1.7e12}])",
        R"([{"runId":"r1","finishedAtMs":9223372036854775808}])",
        R"([{"runId":"r1","summary":{"total":"12"}}])",
        R"([{"runId":"r1","summary":{"total":1.5}}])",
        R"([{"runId":"r1","summary":{"total":18446744073709551615}}])",
        R"([{"runId":"r1","summary":{"total":1,"total":2}}])",
        R"([{"runId":"r1","summary":{"total":{"n":1}}}])",
        R"([{"runId":"r1","status":"running","status":"failed"}])",
        R"([{"runId":"r1","runId":"r2"}])",
        // Runs that do not decode.
        R"([{"runId":""}])",
        R"([{"status":"running"}])",
        R"([{"runId":"r1"},"r2"])",
        R"([[{"runId":"r1"}]])",
        // Not a list, or not JSON.
        R"({"runId":"r1"})",
        "null",
        "\"r1\"",
        "",
        "[{\"runId\":\"r1\"}] x",
        "[{\"runId\":\"r1\"}",
        "[{\"runId\":\"r\xff\"}]",
    };
    for (const char *reply : replies) {
        SCOPED_TRACE(reply);
        // Declining is a bare nullopt without a reason, so a reply should break one rule only;
        // otherwise it would not show which rule turned it away.
        EXPECT_EQ(decodePlainRunList(reply), std::nullopt);
    }
}
