// The local dispatcher's in-process steps (test hooks, requested error, echo,
// resolveCwd, not-available) and the local event stream.

#include "gateway/LocalClientDispatcher.h"
#include "gateway/LocalEventStream.h"

#include "GatewayTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Quenlark;

using nlohmann::json;

namespace {

// The default working directory is a path not expected to exist, so a test that needs project
// files has to pass its own. Arguments go in as text, which lets a case send blank or broken JSON.
std::expected<std::string, CallError> call(const std::string &method, const std::string &argsJSON,
                                           const std::string &cwd = "/nonexistent") {
    return Quenlark::performLocalClientCall({method, argsJSON, cwd, "quenlark", "pellory"});
}

} // namespace

// The first row names a method that is not served, so its reply shows that the hooks are looked at
// before the method name. The same row carries an error too, and mockResult wins over it.
TEST(LocalDispatcher, TestHooksComeFirst) {
    struct Case {
        const char *method;
        const char *args;
        const char *reply; // nullptr: expect "client requested error"
    };
    // A null mockResult still counts as a reply. The text YES switches mock on, while false leaves
    // result unused and lets error decide, and an empty error text is still a requested error.
    // Text in result_json is parsed and written again without spaces, and a plain 5 is passed on
    // as it is.
    const Case cases[] = {
        {"nothingServesThis", R"({"mockResult":{"a":1},"error":"x"})", R"({"a":1})"},
        {"listRuns", R"({"mockResult":null})", "null"},
        {"listRuns", R"({"mock":"YES","result":1})", "1"},
        {"listRuns", R"({"mock":false,"result":1,"error":""})", nullptr},
        {"listRuns", R"({"result_json":"{\"b\": [1, 2]}"})", R"({"b":[1,2]})"},
        {"listRuns", R"({"result_json":5})", "5"},
        {"listRuns", R"({"error":""})", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        auto reply = call(c.method, c.args);
        if (c.reply) {
            ASSERT_TRUE(reply) << reply.error().description();
            EXPECT_EQ(*reply, c.reply);
        } else {
            ASSERT_FALSE(reply);
            ASSERT_TRUE(reply.error().is(QuenlarkError::Kind::api));
            EXPECT_EQ(reply.error().description(), "client requested error");
        }
    }
    // Broken text in result_json ends the call with the parser's failure instead of falling
    // through to the method.
    auto badJson = call("listRuns", R"({"result_json":"{not json"})");
    ASSERT_FALSE(badJson);
    EXPECT_NE(badJson.error().serviceError(), nullptr);
}

TEST(LocalDispatcher, ArgumentTextRules) {
    // Blank text is accepted as arguments, and echo returns its input byte for byte: the space in
    // {"a": 1} survives, so the text is not parsed and written again.
    EXPECT_EQ(call("echo", "  \n").value(), "  \n");
    EXPECT_EQ(call("echo", R"({"a": 1})").value(), R"({"a": 1})");
    // Not an object: no hooks, no requested error.
    EXPECT_EQ(call("echo", R"(["error"])").value(), R"(["error"])");
    // Text that is not JSON fails before echo can return it.
    auto notJson = call("echo", "{oops");
    ASSERT_FALSE(notJson);
    EXPECT_NE(notJson.error().serviceError(), nullptr);
}

TEST(LocalDispatcher, ResolveCwdAndUnavailableMethods) {
    // With nothing requested, the answer is the test process's own current directory, not the
    // /nonexistent that the request carries.
    const auto reply = call("resolveCwd", "{}");
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::parse(*reply)["path"], std::filesystem::current_path().string());
    EXPECT_EQ(json::parse(call("resolveCwd", R"({"requested":"/a/b/../c"})").value())["path"], "/a/c");

    for (const char *method : {"rerunRun", "previewPrompt", "listTickets", "nothingAtAll"}) {
        auto failed = call(method, "{}");
        ASSERT_FALSE(failed);
        ASSERT_TRUE(failed.error().is(QuenlarkError::Kind::notAvailable));
        EXPECT_EQ(failed.error().description(),
                  std::string("Local method ") + method + " is unavailable without the Quenlark runtime");
    }
    // A missing required argument of a table row is not available either.
    EXPECT_TRUE(call("inspectRun", "{}").error().is(QuenlarkError::Kind::notAvailable));
    // A refused positional value starts no process.
    EXPECT_TRUE(call("inspectRun", R"({"runId":"--all"})").error().is(QuenlarkError::Kind::cli));
}

TEST(LocalEventStream, ReplaysEventsFromTheRequest) {
    // Payloads are JSON text: the object comes back with its keys sorted, and the string x keeps
    // its quotes.
    auto stream = Quenlark::openLocalEventStream("streamRunEvents", R"({"events":[{"b":1,"a":2},"x"]})");
    ASSERT_TRUE(stream);
    const std::vector<Quenlark::Event> expected = {{Quenlark::Event::Tag::json, R"({"a":2,"b":1})"},
                                                   {Quenlark::Event::Tag::json, R"("x")"}};
    EXPECT_EQ((*stream)->events(), expected);

    // A blank line closes the first event. The second is closed by the end of the text and has no
    // name, so its event is null. Unlike the events list above, this form adds an end marker.
    auto sse = Quenlark::openLocalEventStream("streamChat", R"({"sse":"event: a\ndata: 1\n\ndata: 2"})");
    ASSERT_TRUE(sse);
    const std::vector<Quenlark::Event> sseExpected = {{Quenlark::Event::Tag::json, R"({"data":"1","event":"a"})"},
                                                      {Quenlark::Event::Tag::json, R"({"data":"2","event":null})"},
                                                      {Quenlark::Event::Tag::end, ""}};
    EXPECT_EQ((*sse)->events(), sseExpected);

    // An events value that is not a list counts as no events at all.
    auto none = Quenlark::openLocalEventStream("streamDevTools", R"({"events":{"not":"a list"}})");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().description(), "Local stream streamDevTools is unavailable without the Quenlark runtime");
}

TEST(LocalEventStream, SSEParsingDetails) {
    // The leading blank line and the extra ones at the end make no events. Blanks around the name
    // are trimmed, the two data lines are joined with a newline, and the unknown field is skipped.
    const auto events = Quenlark::parseSSEEvents("\r\nevent:\t x \r\ndata: one\ndata:two\nignored: y\n\n\n");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload, R"({"data":"one\ntwo","event":"x"})");
    EXPECT_EQ(events[1].tag, Quenlark::Event::Tag::end);
    EXPECT_EQ(Quenlark::parseSSEEvents("").size(), 1u);
}

TEST(LocalEventStream, SSEEventConversion) {
    // data as an object: not a readable payload record.
    auto unreadable = Quenlark::makeSSEEvent(R"({"event":"e","data":{"x":1}})", "stream-run");
    // The whole record then becomes the data, its event name is not used, and the run comes from
    // the stream.
    EXPECT_EQ(unreadable.event, std::nullopt);
    EXPECT_EQ(unreadable.data, R"({"event":"e","data":{"x":1}})");
    EXPECT_EQ(unreadable.runId, "stream-run");

    // With no run on the record or the stream, the run is searched for inside data, where the
    // run_id spelling is accepted.
    auto fallback = Quenlark::makeSSEEvent(R"({"event":"e","data":"{\"run_id\":\"inner\"}"})", std::nullopt);
    EXPECT_EQ(fallback.event, "e");
    EXPECT_EQ(fallback.data, R"({"run_id":"inner"})");
    EXPECT_EQ(fallback.runId, "inner");

    // The record's own runId is trimmed and wins over the stream's.
    auto own = Quenlark::makeSSEEvent(R"({"data":"d","runId":" r1 "})", "stream-run");
    EXPECT_EQ(own.runId, "r1");
    // A blank runId goes straight to the search in data.
    auto blank = Quenlark::makeSSEEvent(R"({"data":"plain","runId":"  "})", "stream-run");
    // The stream's run is not used as a fallback here, and plain names no run.
    EXPECT_EQ(blank.runId, std::nullopt);
    // The stream of every run names no run: each event's own data does.
    auto ofAllRuns = Quenlark::makeSSEEvent(R"({"event":"RunStarted","data":"{\"runId\":\"run-7\"}"})", "all-runs");
    EXPECT_EQ(ofAllRuns.runId, "run-7");
    auto anonymous = Quenlark::makeSSEEvent(R"({"event":"Ping","data":"{}"})", "all-runs");
    // The name all-runs must not leak out as if it were a run's id.
    EXPECT_EQ(anonymous.runId, std::nullopt);
    // Event-stream text carries a dev-tools event as its data.
    const auto wrapped = nlohmann::json::parse(R"({"event":"devtools","data":"{\"kind\":\"delta\"}"})");
    ASSERT_NE(Quenlark::eventStreamData(wrapped), nullptr);
    EXPECT_EQ(*Quenlark::eventStreamData(wrapped), R"({"kind":"delta"})");
    // Without an event name the object is not taken as a wrapper, even though it has a data text.
    EXPECT_EQ(Quenlark::eventStreamData(nlohmann::json::parse(R"({"type":"delta","data":"x"})")), nullptr);
}
