// The wire format without a daemon: JSON parsing and echoing, request parsing, line shapes,
// parameter readers, and the request-line reader fed at every split point.
#include "session/Protocol.h"
#include "session/Base64.h"
#include "session/ClientConnection.h"
#include "session/JsonValue.h"
#include "session/Params.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace protocoltest {

using namespace quenlark::session;

namespace {

struct ParseCase {
    const char *name;
    std::string line;
    std::string expected; // "ok:<method>|<idText>" or "error:<name>"
};

std::string describe(const Result<protocol::Request> &r) {
    if (!r)
        return "error:" + std::string(errorName(r.error()));
    return "ok:" + r->method + "|" + r->idText;
}

} // namespace

TEST(SessionProtocol, ParsesRequestsAndEchoesIds) {
    const ParseCase cases[] = {
        {"string id", R"({"id":"a","method":"daemon.ping"})", "ok:daemon.ping|\"a\""},
        {"integer id", R"({"id":7,"method":"m"})", "ok:m|7"},
        {"no id", R"({"method":"m"})", "ok:m|null"},
        {"any jsonrpc", R"({"jsonrpc":[1],"id":1,"method":"m"})", "ok:m|1"},
        {"id beyond 64 bits", R"({"id":123456789012345678901234567890,"method":"m"})",
         "ok:m|123456789012345678901234567890"},
        {"id at uint64 max", R"({"id":18446744073709551615,"method":"m"})", "ok:m|18446744073709551615"},
        {"id at int64 min", R"({"id":-9223372036854775808,"method":"m"})", "ok:m|-9223372036854775808"},
        {"negative beyond 64 bits", R"({"id":-99999999999999999999,"method":"m"})", "ok:m|-99999999999999999999"},
        {"float id kept as written", R"({"id":1.50,"method":"m"})", "ok:m|1.50"},
        {"exponent id", R"({"id":2E+3,"method":"m"})", "ok:m|2E+3"},
        {"object id compacted", "{ \"id\" : { \"a\" : [ 1 , \"x\\n\" ] } , \"method\" : \"m\" }",
         "ok:m|{\"a\":[1,\"x\\n\"]}"},
        {"unicode escapes decoded", R"({"id":"\u00e9\"","method":"m"})", "ok:m|\"\xc3\xa9\\\"\""},
        {"surrounding whitespace", " \t{\"method\":\"m\"}\r\n", "ok:m|null"},
        {"not json", "abc", "error:SyntaxError"},
        {"trailing garbage", R"({"method":"m"} x)", "error:SyntaxError"},
        {"truncated", R"({"id":1,)", "error:UnexpectedEndOfInput"},
        {"truncated with line feed", "{\"id\":1\n", "error:UnexpectedEndOfInput"},
        {"array root", "[1,2]", "error:InvalidRequest"},
        {"string root", "\"m\"", "error:InvalidRequest"},
        {"no method", R"({"id":1})", "error:InvalidRequest"},
        {"method not a string", R"({"method":5})", "error:InvalidRequest"},
        {"duplicate member", R"({"method":"daemon.ping","method":"x"})", "error:DuplicateField"},
        {"nested duplicate", R"({"method":"m","params":{"a":1,"a":2}})", "error:DuplicateField"},
        {"too deep", std::string(300, '[') + std::string(300, ']'), "error:NestingTooDeep"},
        {"invalid utf-8", "{\"method\":\"\xff\"}", "error:SyntaxError"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(protocol::parseRequest(c.line)), c.expected) << c.name;
}

TEST(SessionProtocol, BuildsLinesByteForByte) {
    EXPECT_EQ(protocol::resultLine("\"a\"", R"({"ok":true})"),
              "{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"result\":{\"ok\":true}}\n");
    EXPECT_EQ(protocol::errorLine("null", -32700, "RequestTooLarge"),
              "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"RequestTooLarge\"}}\n");
    EXPECT_EQ(protocol::notificationLine("session_exited", R"({"session_id":"s"})"),
              "{\"jsonrpc\":\"2.0\",\"method\":\"session_exited\",\"params\":{\"session_id\":\"s\"}}\n");
    std::string escaped;
    appendJsonString(escaped, std::string("q\"b\\\x01\x1f\t\n\xc3\xa9/", 11));
    EXPECT_EQ(escaped, "\"q\\\"b\\\\\\u0001\\u001f\\t\\n\xc3\xa9/\"");
    EXPECT_TRUE(protocol::isBlankLine(" \t\r\n\v\f"));
    EXPECT_FALSE(protocol::isBlankLine(" x "));
}

TEST(SessionProtocol, ParameterReadersFallBack) {
    auto params = [](const std::string &json) {
        auto doc = parseJson(json);
        EXPECT_TRUE(doc.has_value()) << json;
        return std::move(*doc);
    };
    struct U16Case {
        const char *json;
        std::uint16_t expected;
    };
    const U16Case rows[] = {
        {R"({"rows":30})", 30},
        {R"({"rows":0})", 0},
        {R"({"rows":65535})", 65535},
        {R"({"rows":70000})", 24},
        {R"({"rows":-1})", 24},
        {R"({"rows":24.0})", 24},
        {R"({"rows":"30"})", 24},
        {R"({"rows":null})", 24},
        {R"({})", 24},
        {R"([1,2])", 24},
        {R"({"rows":99999999999999999999})", 24},
    };
    for (const auto &c : rows) {
        auto p = params(c.json);
        EXPECT_EQ(params::u16Param(&p, "rows", 24), c.expected) << c.json;
    }
    EXPECT_EQ(params::u16Param(nullptr, "rows", 24), 24);
    auto big = params(R"({"lines":5000000000,"neg":-5,"f":1.0})");
    EXPECT_EQ(params::sizeParam(&big, "lines", 200), 5000000000u);
    EXPECT_EQ(params::sizeParam(&big, "neg", 200), 200u);
    EXPECT_EQ(params::sizeParam(&big, "f", 200), 200u);

    auto ids = params(R"({"id":"b","title":"","n":5,"enter":true,"e2":1})");
    EXPECT_EQ(params::sessionIdParam(&ids), "b");
    EXPECT_EQ(params::stringParam(&ids, "title"), "");
    EXPECT_EQ(params::stringParam(&ids, "n"), std::nullopt);
    EXPECT_EQ(params::firstStringParam(&ids, {"n", "id"}), "b");
    EXPECT_TRUE(params::boolParam(&ids, "enter", false));
    EXPECT_FALSE(params::boolParam(&ids, "e2", false));
    auto both = params(R"({"sessionId":"a","id":"b"})");
    EXPECT_EQ(params::sessionIdParam(&both), "a");
    auto arrayParams = params("[1,2]");
    EXPECT_EQ(params::sessionIdParam(&arrayParams), std::nullopt);
}

TEST(SessionProtocol, EnvironmentEntriesInDocumentOrder) {
    auto p = parseJson(
        R"({"env":{"A":null,"B":true,"C":3,"D":[1,{"x":"y"}],"E":"v=w","F":1.5,"G":99999999999999999999,"I":2.50e1}})");
    ASSERT_TRUE(p);
    auto entries = params::envEntries(&*p);
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, (std::vector<std::string>{"A=", "B=true", "C=3", R"(D=[1,{"x":"y"}])", "E=v=w", "F=1.5",
                                                  "G=99999999999999999999", "I=25"}));

    auto fallback = parseJson(R"({"environment":{"X":"1"}})");
    EXPECT_EQ(params::envEntries(&*fallback), (std::vector<std::string>{"X=1"}));
    auto wrongType = parseJson(R"({"env":"x","environment":{"X":"1"}})");
    EXPECT_EQ(params::envEntries(&*wrongType), std::nullopt);
    auto empty = parseJson(R"({"env":{}})");
    EXPECT_EQ(params::envEntries(&*empty), std::vector<std::string>{});
    EXPECT_EQ(params::envEntries(nullptr), std::nullopt);
}

TEST(SessionProtocol, Base64RoundTrips) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\x00\xff\xfe", 3), "AP/+"},
    };
    for (const auto &[plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(plain), encoded);
        EXPECT_EQ(base64Decode(encoded), plain);
    }
    EXPECT_EQ(base64Decode("Zm9"), std::nullopt);
    EXPECT_EQ(base64Decode("Zm=v"), std::nullopt);
    EXPECT_EQ(base64Decode("Z!9v"), std::nullopt);
}

// The request reader must give the same lines wherever the stream is split.
TEST(SessionProtocol, LineReaderAtEverySplitPoint) {
    const std::string stream = "{\"method\":\"a\"}\n\n  \r\n{\"method\":\"b\"}";
    const std::vector<std::string> expected = {"{\"method\":\"a\"}\n", "\n", "  \r\n", "{\"method\":\"b\"}"};
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ClientConnection reader(fds[0]);
        std::thread writer([&] {
            (void)!write(fds[1], stream.data(), split);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            (void)!write(fds[1], stream.data() + split, stream.size() - split);
            close(fds[1]);
        });
        std::vector<std::string> lines;
        for (;;) {
            auto line = reader.readLine();
            ASSERT_TRUE(line) << errorName(line.error());
            if (!*line)
                break;
            lines.push_back(**line);
        }
        writer.join();
        EXPECT_EQ(lines, expected) << "split at " << split;
    }
}

TEST(SessionProtocol, LineReaderLimit) {
    for (std::size_t extra : {0, 1}) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ClientConnection reader(fds[0]);
        std::string line(protocol::kMaxLineBytes + extra, 'x');
        line += "\nnext\n";
        std::thread writer([&] {
            (void)!send(fds[1], line.data(), line.size(), MSG_NOSIGNAL);
            close(fds[1]);
        });
        auto first = reader.readLine();
        reader.close(); // the writer may still be blocked on the rest of the stream
        if (extra == 0) {
            ASSERT_TRUE(first && *first);
            EXPECT_EQ((*first)->size(), protocol::kMaxLineBytes + 1);
        } else {
            ASSERT_FALSE(first);
            EXPECT_EQ(first.error(), Error::RequestTooLarge);
        }
        writer.join();
    }
}

// Failure names are wire texts: each enumerator reads as its own identifier, and system error
// numbers map into the same vocabulary.
TEST(SessionProtocol, FailureNamesAndErrnoMapping) {
    const std::vector<std::pair<int, std::string_view>> errnoCases = {
        {EACCES, "AccessDenied"},          {ENOENT, "FileNotFound"},     {ECONNRESET, "ConnectionResetByPeer"},
        {ENOMEM, "SystemResources"},       {ENOBUFS, "SystemResources"}, {EMFILE, "ProcessFdQuotaExceeded"},
        {ENFILE, "SystemFdQuotaExceeded"}, {ETIMEDOUT, "Timeout"},       {EHOSTDOWN, "Unexpected"},
    };
    for (const auto &[err, name] : errnoCases)
        EXPECT_EQ(errorName(errnoError(err)), name) << err;
    EXPECT_EQ(errorName(Error::AccessDenied), "AccessDenied"); // first of the list
    EXPECT_EQ(errorName(Error::WriteZero), "WriteZero");       // last of the list
    EXPECT_EQ(errorName(Error::UnexpectedEndOfInput), "UnexpectedEndOfInput");
    EXPECT_EQ(::testing::PrintToString(Error::SessionTerminated), "SessionTerminated");
}

} // namespace protocoltest
