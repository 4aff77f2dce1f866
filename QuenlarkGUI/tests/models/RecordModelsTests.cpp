// Memory facts, recall hits, snapshots, tickets, landings and issues.

#include "ModelTestSupport.h"
#include "models/Landing.h"
#include "models/MemoryFact.h"
#include "models/MemoryRecallResult.h"
#include "models/ModelList.h"
#include "models/QuenlarkIssue.h"
#include "models/Snapshot.h"
#include "models/Ticket.h"

using namespace Quenlark;

using nlohmann::json;

// Namespace and key are trimmed before they form the id, so " proj " and "k\n" give "proj:k".
// "value_json" takes precedence over "value". Times and the lifetime may be numeric text, and
// encoding uses the camelCase names.
TEST(MemoryFactDecoding, IdentityAndValueKeys) {
    const MemoryFact fact = decodeOk<MemoryFact>(
        R"({"namespace":" proj ","key":"k\n","value_json":"{\"a\":1}","value":"ignored","createdAtMs":"1700000000000",
            "updated_at_ms":1700000000001,"schema_sig":"v1","ttl_ms":"60000"})");
    EXPECT_EQ(fact.id(), "proj:k");
    EXPECT_EQ(fact.valueJson, "{\"a\":1}");
    EXPECT_EQ(fact.createdAtMs, 1700000000000);
    EXPECT_EQ(fact.updatedAtMs, 1700000000001);
    EXPECT_EQ(fact.schemaSig, "v1");
    EXPECT_EQ(fact.ttlMs, 60000);
    expectRoundTrip(fact);
    const json encoded = fact.encode();
    EXPECT_TRUE(encoded.contains("valueJson"));
    EXPECT_FALSE(encoded.contains("value_json"));

    EXPECT_EQ(
        decodeOk<MemoryFact>(R"({"namespace":"n","key":"k","value":" 1 ","createdAtMs":1,"updatedAtMs":2})").valueJson,
        " 1 "); // not trimmed
}

TEST(MemoryFactDecoding, Failures) {
    // Blank or unreadable text is reported as a missing requirement, so the time "soon" fails like
    // an absent one. A value of the wrong JSON type, such as an object under "value", is a type
    // mismatch instead. Those rows have a null message because only the kind is checked.
    const struct {
        const char *json;
        DecodingError::Kind kind;
        const char *message;
    } cases[] = {
        {R"({"namespace":"n","key":"  ","valueJson":"1","createdAtMs":1,"updatedAtMs":1})",
         DecodingError::Kind::dataCorrupted, "Memory fact requires namespace and key"},
        {R"({"key":"k","valueJson":"1","createdAtMs":1,"updatedAtMs":1})", DecodingError::Kind::dataCorrupted,
         "Memory fact requires namespace and key"},
        {R"({"namespace":"n","key":"k","createdAtMs":1,"updatedAtMs":1})", DecodingError::Kind::dataCorrupted,
         "Memory fact requires valueJson"},
        {R"({"namespace":"n","key":"k","valueJson":"1","createdAtMs":"soon","updatedAtMs":1})",
         DecodingError::Kind::dataCorrupted, "Memory fact requires createdAtMs and updatedAtMs"},
        {R"({"namespace":"n","key":"k","valueJson":"1","created_at_ms":1})", DecodingError::Kind::dataCorrupted,
         "Memory fact requires createdAtMs and updatedAtMs"},
        {R"({"namespace":"n","key":"k","value":{"a":1},"createdAtMs":1,"updatedAtMs":1})",
         DecodingError::Kind::typeMismatch, nullptr},
        {R"({"namespace":1,"key":"k","valueJson":"1","createdAtMs":1,"updatedAtMs":1})",
         DecodingError::Kind::typeMismatch, nullptr},
    };
    for (const auto &c : cases) {
        // Inside a list the error carries the element's path.
        auto list = decodeModelList<MemoryFact>(json::array({json::parse(c.json)}));
        // The error may be read only from a failed result, so a success has to stop the test here.
        ASSERT_FALSE(list.has_value()) << c.json;
        EXPECT_EQ(list.error().kind(), c.kind) << c.json;
        if (c.message) {
            EXPECT_EQ(list.error().debugDescription(), c.message) << c.json;
            EXPECT_EQ(list.error().pathText(), "[0]") << c.json;
        }
    }
}

TEST(MemoryRecallResult, IdentityUsesShortestScoreAndTwentyCharacters) {
    // The id joins the score and the first twenty characters of the content. A whole score keeps
    // one decimal, so 1 becomes "1.0". The accented row shows that characters are counted, not
    // bytes: each one takes two bytes in UTF-8, so a cut at twenty bytes would keep just ten.
    // Shorter content is used whole.
    const struct {
        const char *json;
        const char *id;
    } cases[] = {
        {R"({"score":0.5,"content":"abcdefghijklmnopqrstuvwxyz"})", "0.5:abcdefghijklmnopqrst"},
        {R"({"score":1,"content":"short"})", "1.0:short"},
        {R"({"score":0.1,"content":"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"})",
         "0.1:"
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
         "\u00e9\u00e9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeOk<MemoryRecallResult>(c.json).id(), c.id) << c.json;
    // The score must be a real number and the metadata must be text; neither is converted from
    // another type.
    decodeFails<MemoryRecallResult>(R"({"score":"0.5","content":"x"})");
    decodeFails<MemoryRecallResult>(R"({"score":0.5,"content":"x","metadata":{}})");
    expectRoundTrip(decodeOk<MemoryRecallResult>(R"({"score":0.25,"content":"x","metadata":"m"})"));
}

TEST(SnapshotDecoding, IdentityDefaultsAndForks) {
    // A supplied id wins even when empty. Without one the id is built from run and frame, "r:4",
    // or is the run alone when there is no frame. With neither it is empty, so an id is not
    // guaranteed to be unique or filled.
    const std::pair<const char *, const char *> ids[] = {
        {R"({"runId":"r","frameNo":4})", "r:4"},
        {R"({"runId":"r"})", "r"},
        {R"({})", ""},
        {R"({"runId":"r","frameNo":4,"id":""})", ""},
        {R"({"runId":"r","frameNo":4,"id":"s-9"})", "s-9"},
    };
    for (const auto &[text, id] : ids)
        EXPECT_EQ(decodeOk<Snapshot>(text).id, id) << text;

    // An empty object is a valid snapshot: the run is empty and the time is 0, while the forks
    // stay absent, which differs from the empty list checked below.
    const Snapshot bare = decodeOk<Snapshot>("{}");
    EXPECT_EQ(bare.runId, "");
    EXPECT_EQ(bare.createdAtMs, 0);
    EXPECT_FALSE(bare.forks.has_value());

    const Snapshot full = decodeOk<Snapshot>(
        R"({"runId":"r","frameNo":2,"createdAtMs":1700000000000,"kind":"frame","forks":[{"runId":"r2","branchLabel":"b"}]})");
    ASSERT_TRUE(full.forks.has_value());
    EXPECT_EQ((*full.forks)[0].runId, "r2");
    expectRoundTrip(full);
    EXPECT_EQ(decodeOk<Snapshot>(R"({"forks":[]})").forks, std::vector<TimelineFork>{});

    // Numbers are not read from text, and a fork must name its run. In the last row a good
    // "run_id" does not make up for a "runId" of the wrong type.
    for (const char *bad : {R"({"frameNo":"4"})", R"({"createdAtMs":"1"})", R"({"forks":[{"branchLabel":"b"}]})",
                            R"({"run_id":"r","runId":3})"})
        decodeFails<Snapshot>(bad);
}

TEST(TicketDecoding, StrictCamelCase) {
    // The snake_case time is not a known key here, so its text value neither fills the field nor
    // fails the decode. Comparing with a ticket that has just an id shows that the other fields
    // keep their defaults.
    const Ticket ticket = decodeOk<Ticket>(R"({"id":"t-1","created_at_ms":"ignored"})");
    Ticket expected;
    expected.id = "t-1";
    EXPECT_EQ(ticket, expected);
    expectRoundTrip(decodeOk<Ticket>(R"({"id":"t","content":"# T","status":"open","createdAtMs":1,"updatedAtMs":2})"));
    decodeFails<Ticket>(R"({"content":"x"})");
    // Under the known camelCase key, the same kind of text value is an error.
    decodeFails<Ticket>(R"({"id":"t","createdAtMs":"1"})");
}

TEST(LandingDecoding, IdentityAuthorAndAlternates) {
    // The id is the given one, else "landing-" and the number, else the title. An author may be
    // plain text or an object, where a null "login" is passed over and a name is preferred to an
    // email. An empty object or a bare number gives no author and does not fail the record.
    const struct {
        const char *json;
        const char *id;
        std::optional<std::string> author;
    } cases[] = {
        {R"({"number":12,"title":"T"})", "landing-12", std::nullopt},
        {R"({"title":"T"})", "T", std::nullopt},
        {R"({"id":"L1","number":12,"title":"T"})", "L1", std::nullopt},
        {R"({"title":"T","author":{"name":"Ann","email":"a@x"}})", "T", "Ann"},
        {R"({"title":"T","author":{"login":null,"email":"a@x"}})", "T", "a@x"},
        {R"({"title":"T","author":{}})", "T", std::nullopt},
        {R"({"title":"T","author":5})", "T", std::nullopt},
        {R"({"title":"T","author":"bob"})", "T", "bob"},
    };
    for (const auto &c : cases) {
        const Landing landing = decodeOk<Landing>(c.json);
        EXPECT_EQ(landing.id, c.id) << c.json;
        EXPECT_EQ(landing.author, c.author) << c.json;
    }

    // When both spellings are present the camelCase "targetBookmark" wins, so the branch is "main"
    // and not "dev". "body" fills the description only if there is no "description" of its own.
    const Landing landing = decodeOk<Landing>(
        R"({"title":"T","body":"b","targetBookmark":"main","target_bookmark":"dev","created_at":"2024","review_status":"ok"})");
    EXPECT_EQ(landing.description, "b");
    EXPECT_EQ(landing.targetBranch, "main");
    EXPECT_EQ(landing.createdAt, "2024");
    EXPECT_EQ(landing.reviewStatus, "ok");
    EXPECT_EQ(decodeOk<Landing>(R"({"title":"T","description":"d","body":"b"})").description, "d");
    expectRoundTrip(decodeOk<Landing>(R"({"number":3,"title":"T","author":{"login":"l"},"state":"open"})"));

    // The title is mandatory and numeric text is refused. A number as the whole author is
    // tolerated, but a number under "login" inside the object fails the decode.
    for (const char *bad : {R"({"number":1})", R"({"title":"T","number":"12"})", R"({"title":"T","state":1})",
                            R"({"title":"T","author":{"login":7}})", R"({"title":"T","id":4})"})
        decodeFails<Landing>(bad);
}

TEST(IssueDecoding, ToleratesEveryFieldForm) {
    // An issue decodes even from an empty object, with the id "issue". A numeric id becomes text,
    // and a text id keeps its spaces, while titles are trimmed. The number accepts "42" but not "4
    // 2" or 1.5. When the id is missing or unusable, a readable number gives "issue-42".
    const struct {
        const char *json;
        const char *id;
        std::optional<std::int64_t> number;
        const char *title;
    } cases[] = {
        {R"({"number":"42"})", "issue-42", 42, ""},
        {R"({"id":7,"number":42})", "7", 42, ""},
        {R"({"id":" x "})", " x ", std::nullopt, ""},
        {R"({})", "issue", std::nullopt, ""},
        {R"({"number":"4 2","title":5})", "issue", std::nullopt, "5"},
        {R"({"id":true,"number":1.5,"title":"   "})", "issue", std::nullopt, ""},
        {R"({"title":" Crash on start "})", "issue", std::nullopt, "Crash on start"},
    };
    for (const auto &c : cases) {
        const QuenlarkIssue issue = decodeOk<QuenlarkIssue>(c.json);
        EXPECT_EQ(issue.id, c.id) << c.json;
        EXPECT_EQ(issue.number, c.number) << c.json;
        EXPECT_EQ(issue.title, c.title) << c.json;
    }

    // "status" stands in for the state, and "comments" is taken before "comment_count", giving 3
    // and not 9. Assignee names are trimmed. The empty object adds no entry, and a blank "name"
    // does not hide the usable "username", so three elements give two names.
    const QuenlarkIssue issue = decodeOk<QuenlarkIssue>(
        R"({"id":"i","body":"  ","description":"d","status":"open","labels":["bug","ui"],
            "assignees":[{"login":" a "},{},{"username":"u","name":" "}],"comments":3,"comment_count":9})");
    EXPECT_EQ(issue.body, "d"); // a blank body gives nothing, so the next key is read
    EXPECT_EQ(issue.state, "open");
    EXPECT_EQ(issue.labels, (std::vector<std::string>{"bug", "ui"}));
    EXPECT_EQ(issue.assignees, (std::vector<std::string>{"a", "u"}));
    EXPECT_EQ(issue.commentCount, 3);
    expectRoundTrip(issue);

    // A list that mixes plain text with objects is dropped as a whole, as is one whose label name
    // is not text, or a bare text in place of a list. The issue itself still decodes.
    EXPECT_FALSE(decodeOk<QuenlarkIssue>(R"({"assignees":["a",{"login":"b"}]})").assignees.has_value());
    EXPECT_FALSE(decodeOk<QuenlarkIssue>(R"({"labels":[{"name":3}]})").labels.has_value());
    EXPECT_FALSE(decodeOk<QuenlarkIssue>(R"({"labels":"bug"})").labels.has_value());

    // Leniency ends at the element itself: a text in place of an issue object fails the whole
    // list, and the path gives its zero-based position.
    auto list = decodeModelList<QuenlarkIssue>(json::parse(R"([{"id":1},"not an issue"])"));
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().pathText(), "[1]");
}
