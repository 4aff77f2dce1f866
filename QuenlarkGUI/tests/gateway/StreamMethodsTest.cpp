// The stream methods: the arguments they open their local stream with, the
// values and errors read from replayed events, the pause of a `none` event,
// a live source read when its descriptor wakes, termination by the consumer
// (also while a live source is idle), and a client released before the
// stream opens.

#include "gateway/QuenlarkClient.h"

#include "support/ScriptedDispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

using namespace Quenlark;

using Quenlark::Event;
using testsupport::ScriptedDispatcher;
using Tag = Quenlark::Event::Tag;

namespace {

// A dev-tools event as far as these tests need one: its sequence number.
struct SeqEvent {
    std::int64_t seq = 0;
    // A payload that is not an object, or that has no whole-number seq, yields a keyNotFound
    // error. The replay table expects its text as "Key not found at seq: Expected sequence
    // number".
    static std::expected<SeqEvent, DecodingError> decode(const nlohmann::json &json) {
        // The nlohmann find returns end() on a value that is not an object, so looking up before
        // the type check does no harm. The iterator is read only after the comparison with end().
        const auto it = json.find("seq");
        if (!json.is_object() || it == json.end() || !it->is_number_integer())
            return std::unexpected(DecodingError::keyNotFound({CodingKey::key("seq")}, "Expected sequence number"));
        return SeqEvent{it->get<std::int64_t>()};
    }
};

Event jsonEvent(const std::string &payload) { return {Tag::json, payload}; }

// Folds a collected stream into one line, so that a table row can state the values and the ending
// together: 1 and 2 followed by a normal end give "1 2 end", while 1 followed by a failure gives
// "1 error: " and its description.
std::string describe(const std::vector<SeqEvent> &values, const std::optional<CallError> &error) {
    std::string text;
    for (const auto &value : values)
        text += std::to_string(value.seq) + " ";
    return text + (error ? "error: " + error->description() : "end");
}

// Runs a nested event loop for the given time. Timers and descriptor wake-ups are delivered while
// a loop runs, so a plain sleep would leave the reader standing still.
void spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests the condition before the first wait, so one that already holds costs no time, then retries
// after spins of 10 ms. After 20 seconds it gives up with false, which turns a hang into a failed
// assertion.
bool eventually(const std::function<bool()> &condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        spin(10);
    }
    return true;
}

// A live source over a pipe: each line written is one event, `none` while no
// whole line is there, the end once the writing side is closed. It counts
// how often it is asked.
class PipeStream final : public EventStream {
public:
    // O_NONBLOCK lets next() find the pipe empty: read then returns -1 at once instead of blocking
    // the thread whose event loop drives the test.
    PipeStream() : EventStream({}) { EXPECT_EQ(::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~PipeStream() override {
        ::close(m_fds[0]);
        closeWriter();
    }
    // Drains the pipe, then hands out one line per call; further lines wait in m_pending. The
    // search for a line comes before the check for the end, so lines already read are still
    // delivered after the writer has closed. A last piece without a newline is not delivered once
    // the pipe has ended.
    std::optional<Event> next() override {
        ++calls;
        char buffer[256];
        ssize_t n;
        // Leaves n at 0 when the writing side is closed and at -1 when the pipe is merely empty,
        // which the code below tells apart. Pieces are appended, so a line longer than the buffer
        // or split over two writes is joined again.
        while ((n = ::read(m_fds[0], buffer, sizeof buffer)) > 0)
            m_pending.append(buffer, static_cast<std::size_t>(n));
        if (const auto end = m_pending.find('\n'); end != std::string::npos) {
            Event event{Tag::json, m_pending.substr(0, end)};
            // Erases the newline along with the line: for {"seq":2} the event takes nine
            // characters and ten are removed.
            m_pending.erase(0, end + 1);
            return event;
        }
        if (n == 0)
            return std::nullopt;
        return Event{Tag::none, {}};
    }
    // The descriptor is lent, not given away. The destructor closes it, so a waiter must not use
    // it beyond the life of this stream.
    std::vector<WakeDescriptor> wakeDescriptors() override { return {{m_fds[0], false}}; }

    void write(const std::string &text) {
        EXPECT_EQ(::write(m_fds[1], text.data(), text.size()), ssize_t(text.size()));
    }
    // Leaves -1 in place of the descriptor, so the destructor can call this again after a test has
    // closed the writer without closing a descriptor twice.
    void closeWriter() {
        if (m_fds[1] >= 0)
            ::close(std::exchange(m_fds[1], -1));
    }

    int calls = 0;

private:
    int m_fds[2] = {-1, -1};
    std::string m_pending;
};

// Opens the one live source it holds, once.
class PipeDispatcher final : public LocalDispatcher {
public:
    explicit PipeDispatcher(std::shared_ptr<PipeStream> source) : m_source(std::move(source)) {}
    std::expected<std::string, CallError> perform(const LocalClientCallContext &) override {
        return std::unexpected(QuenlarkError::notAvailable("no calls"));
    }
    std::expected<std::shared_ptr<EventStream>, CallError> openEventStream(std::string_view,
                                                                           std::string_view) override {
        // Gives away the dispatcher's own reference, so from here on the source lives as long as
        // its reader holds it; the idle-source test relies on this. A second open would get a null
        // pointer, so use one stream per dispatcher.
        return std::exchange(m_source, nullptr);
    }

private:
    std::shared_ptr<PipeStream> m_source;
};

} // namespace

TEST(StreamMethods, DevToolsStreamReadsReplayedEvents) {
    struct Case {
        const char *name;
        std::optional<std::vector<Event>> events; // absent: the stream cannot be opened
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"values until end; later events unread",
         std::vector<Event>{
             jsonEvent(R"({"seq":1})"), jsonEvent(R"({"seq":2})"), {Tag::end, ""}, jsonEvent(R"({"seq":3})")},
         "1 2 end"},
        {"exhausted without end", std::vector<Event>{jsonEvent(R"({"seq":4})")}, "4 end"},
        {"empty", std::vector<Event>{}, "end"},
        {"an undecodable event ends with its error",
         std::vector<Event>{jsonEvent(R"({"seq":1})"), jsonEvent(R"({"other":1})"), jsonEvent(R"({"seq":2})")},
         "1 error: Key not found at seq: Expected sequence number"},
        {"an event that is not JSON", std::vector<Event>{jsonEvent("{")}, "error: "},
        {"an error event", std::vector<Event>{jsonEvent(R"({"seq":1})"), {Tag::error, "engine went away"}},
         "1 error: engine went away"},
        {"not openable", std::nullopt,
         "error: Local stream streamDevTools is unavailable without the Quenlark runtime"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto dispatcher = std::make_shared<ScriptedDispatcher>();
        // An empty list still scripts a stream, which opens and ends at once. Leaving the method
        // unscripted is what makes opening fail.
        if (c.events)
            dispatcher->scriptStream("streamDevTools", *c.events);
        QuenlarkClient client("/w", dispatcher);
        auto stream = client.streamDevTools<SeqEvent>("run-1", 7);
        auto collected = QCoro::waitFor(stream.collect());
        const auto text = describe(collected.values, collected.error);
        // The rest of this message depends on the JSON parser's wording, so just the prefix is
        // compared.
        if (std::string(c.name) == "an event that is not JSON")
            EXPECT_TRUE(text.starts_with("error: ")) << text;
        else
            EXPECT_EQ(text, c.expected);
        ASSERT_EQ(dispatcher->streamRequests().size(), 1u);
        // Compared as text, so the alphabetical key order is part of the expectation. The single
        // sequence number 7 goes out under both afterSeq and fromSeq.
        EXPECT_EQ(dispatcher->streamRequests()[0].second, R"({"afterSeq":7,"fromSeq":7,"runId":"run-1"})");
    }

    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->scriptStream("streamDevTools", {});
    QuenlarkClient client("/w", dispatcher);
    QCoro::waitFor(client.streamDevTools<SeqEvent>("run-1").collect());
    // Without a sequence number both keys are still sent, as null.
    EXPECT_EQ(dispatcher->streamRequests().at(0).second, R"({"afterSeq":null,"fromSeq":null,"runId":"run-1"})");
}

TEST(StreamMethods, NoneEventsPauseTheReader) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->scriptStream("streamDevTools",
                             {jsonEvent(R"({"seq":1})"), {Tag::none, ""}, {Tag::none, ""}, jsonEvent(R"({"seq":2})")});
    QuenlarkClient client("/w", dispatcher);
    auto stream = client.streamDevTools<SeqEvent>("r");
    const auto started = std::chrono::steady_clock::now();
    auto first = QCoro::waitFor(stream.next());
    // Two layers are checked: the optional is empty once the stream has ended, and the result
    // inside it is false for an error.
    ASSERT_TRUE(first && *first);
    auto second = QCoro::waitFor(stream.next());
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((**second).seq, 2);
    // Two none events lie between 1 and 2 and each costs one interval. This is a lower bound
    // because timers may fire late.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * Quenlark::streamPollInterval);
    EXPECT_FALSE(QCoro::waitFor(stream.next()).has_value());
}

TEST(StreamMethods, ALiveSourceIsReadWhenItWakesNotPolled) {
    auto source = std::make_shared<PipeStream>();
    // Taken before the pointer is moved away. The reference stays valid as long as the reader
    // holds the source.
    PipeStream &pipe = *source;
    QuenlarkClient client("/w", std::make_shared<PipeDispatcher>(std::move(source)));
    auto stream = client.streamDevTools<SeqEvent>("r");
    // Idle for a while, then one event: asked once before and once for it.
    QTimer::singleShot(300, [&pipe] { pipe.write("{\"seq\":1}\n"); });
    auto first = QCoro::waitFor(stream.next());
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((**first).seq, 1);
    // A reader that polled would keep asking during the 300 ms of silence. The bound leaves room
    // for one call more than the two described above.
    EXPECT_LE(pipe.calls, 3);
    // Events that arrive together come in order; closing the source ends the stream.
    pipe.write("{\"seq\":2}\n{\"seq\":3}\n");
    // Closing the writer does not discard bytes still in the pipe, so 2 and 3 are read before the
    // end is seen.
    pipe.closeWriter();
    auto rest = QCoro::waitFor(stream.collect());
    EXPECT_EQ(describe(rest.values, rest.error), "2 3 end");
}

TEST(StreamMethods, AConsumerStoppingEndsTheWaitOfAnIdleSource) {
    auto source = std::make_shared<PipeStream>();
    std::weak_ptr<PipeStream> watched = source;
    // Must come before the move below, which leaves source null.
    source->write("{\"seq\":1}\n");
    QuenlarkClient client("/w", std::make_shared<PipeDispatcher>(std::move(source)));
    {
        auto stream = client.streamDevTools<SeqEvent>("r");
        auto first = QCoro::waitFor(stream.next());
        ASSERT_TRUE(first && *first);
        ASSERT_TRUE(eventually([&] { return watched.lock()->calls >= 2; })); // waiting on the pipe
    } // the consumer goes away while nothing arrives
    // Neither the test nor the dispatcher holds the source any more, so the weak pointer expires
    // when the reader lets go.
    EXPECT_TRUE(eventually([&] { return watched.expired(); })) << "the reader still holds the source";
}

TEST(StreamMethods, TerminationStopsTheReader) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    std::vector<Event> events = {jsonEvent(R"({"seq":1})")};
    // A long row of pauses gives a reader that kept going something to advance through, which its
    // index would show.
    for (int i = 0; i < 200; ++i)
        events.push_back({Tag::none, ""});
    dispatcher->scriptStream("streamDevTools", events);
    QuenlarkClient client("/w", dispatcher);
    {
        auto stream = client.streamDevTools<SeqEvent>("r");
        auto first = QCoro::waitFor(stream.next());
        ASSERT_TRUE(first && *first);
    } // the consumer goes away
    ASSERT_EQ(dispatcher->openedStreams().size(), 1u);
    const auto reached = dispatcher->openedStreams()[0]->index();
    spin(300);
    // The reader may be in the middle of a pause when the consumer goes, so one further read is
    // accepted.
    EXPECT_LE(dispatcher->openedStreams()[0]->index(), reached + 1) << "the reader stops after its current pause";
}

TEST(StreamMethods, ReleasedClientEndsAStreamNotYetOpened) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->scriptStream("streamChat", {jsonEvent(R"({"data":"x"})")});
    auto client = std::make_unique<QuenlarkClient>("/w", dispatcher);
    auto stream = client->streamChat("run-1");
    // No event loop has run since streamChat returned, so the stream has not been opened yet. It
    // must then end without values, error or request.
    client.reset();
    auto collected = QCoro::waitFor(stream.collect());
    EXPECT_TRUE(collected.values.empty());
    EXPECT_FALSE(collected.error.has_value());
    EXPECT_TRUE(dispatcher->streamRequests().empty());
}

TEST(StreamMethods, RunEventAndChatStreamsNeverFail) {
    struct Case {
        const char *name;
        const char *method;
        std::optional<std::vector<Event>> events;
        std::vector<SSEEvent> expected;
    };
    // A missing run id is filled with the stream's "run-1", while " r2 " is trimmed and kept. When
    // data is not a string, the whole payload becomes the data of the event. An error event ends
    // the stream, so "b" after "boom" is not delivered.
    const std::vector<Case> cases = {
        {"run events take the stream's run id",
         "streamRunEvents",
         std::vector<Event>{jsonEvent(R"({"event":"node","data":"{\"x\":1}"})"),
                            jsonEvent(R"({"event":"own","data":"d","runId":" r2 "})")},
         {{"node", R"({"x":1})", "run-1"}, {"own", "d", "r2"}}},
        {"an error event just finishes",
         "streamChat",
         std::vector<Event>{jsonEvent(R"({"data":"a"})"), {Tag::error, "boom"}, jsonEvent(R"({"data":"b"})")},
         {{std::nullopt, "a", "run-1"}}},
        {"a payload that is not a record",
         "streamChat",
         std::vector<Event>{jsonEvent(R"({"data":{"k":1}})")},
         {{std::nullopt, R"({"data":{"k":1}})", "run-1"}}},
        {"not openable: nothing, no error", "streamRunEvents", std::nullopt, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto dispatcher = std::make_shared<ScriptedDispatcher>();
        if (c.events)
            dispatcher->scriptStream(c.method, *c.events);
        QuenlarkClient client("/w", dispatcher);
        auto stream =
            std::string(c.method) == "streamChat" ? client.streamChat("run-1") : client.streamRunEvents("run-1");
        auto collected = QCoro::waitFor(stream.collect());
        EXPECT_EQ(collected.values, c.expected);
        EXPECT_FALSE(collected.error.has_value());
        // The request is recorded even in the case where opening fails.
        ASSERT_EQ(dispatcher->streamRequests().size(), 1u);
        EXPECT_EQ(dispatcher->streamRequests()[0],
                  (std::pair<std::string, std::string>{c.method, R"({"runId":"run-1"})"}));
    }
}

TEST(StreamMethods, TheReaderRunsAheadOfASlowConsumer) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->scriptStream(
        "streamDevTools",
        {jsonEvent(R"({"seq":1})"), jsonEvent(R"({"seq":2})"), jsonEvent(R"({"seq":3})"), {Tag::end, ""}});
    QuenlarkClient client("/w", dispatcher);
    auto stream = client.streamDevTools<SeqEvent>("r");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The emptiness test comes first because index 0 exists only once the stream has been opened.
    // The deadline lets the assertions below report a reader that does not get there.
    while ((dispatcher->openedStreams().empty() || dispatcher->openedStreams()[0]->index() < 4) &&
           std::chrono::steady_clock::now() < deadline)
        spin(5);
    ASSERT_EQ(dispatcher->openedStreams().size(), 1u);
    // Three values and the end event make 4.
    EXPECT_EQ(dispatcher->openedStreams()[0]->index(), 4u) << "every event read before anything was taken";
    EXPECT_EQ(describe(QCoro::waitFor(stream.collect()).values, std::nullopt), "1 2 3 end");
}
