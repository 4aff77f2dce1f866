/*
 * Checks how a hijack session record, decoded from JSON or built by hand, becomes the command line
 * that resumes an agent. The first test covers the arguments picked by engine name. The second
 * covers the whole launch spec, with its binary, arguments and directory. The rest cover the
 * fields decoding fills in, the errors it reports and the JSON written back. Sessions are built
 * directly where the argument table alone matters, and decoded where aliases and fallbacks matter.
 */
#include "ModelTestSupport.h"
#include "models/HijackSession.h"

using namespace Quenlark;

using nlohmann::json;

namespace {

// Fills the fields directly instead of decoding, so no derived value can affect the argument
// checks. Resume support is switched on here because with it off the arguments come back empty
// whatever the engine.
HijackSession session(std::string engine, std::string token, std::string cwd) {
    HijackSession value;
    value.agentEngine = std::move(engine);
    value.agentBinary = "bin";
    value.resumeToken = std::move(token);
    value.cwd = std::move(cwd);
    value.supportsResume = true;
    return value;
}

using Args = std::vector<std::string>;

} // namespace

// The directory adds a flag for codex, kimi and forge, and an empty one drops that flag. The other
// engines listed with "/w" give the same arguments they would without it. An unlisted name falls
// back to the plain "--resume" form.
TEST(HijackSession, DefaultResumeArgumentsPerEngine) {
    const struct {
        const char *engine;
        const char *cwd;
        Args arguments;
    } cases[] = {
        {"codex", "/w", {"resume", "abc", "-C", "/w"}},
        {"codex", "", {"resume", "abc"}},
        {"claude-code", "/w", {"--resume", "abc"}},
        {"claude", "", {"--resume", "abc"}},
        {"gemini", "/w", {"--resume", "abc"}},
        {"pi", "/w", {"--session", "abc"}},
        {"kimi", "/w", {"--session", "abc", "--work-dir", "/w"}},
        {"kimi", "", {"--session", "abc"}},
        {"forge", "/w", {"--conversation-id", "abc", "-C", "/w"}},
        {"forge", "", {"--conversation-id", "abc"}},
        {"amp", "/w", {"threads", "continue", "abc"}},
        {"x", "", {"--resume", "abc"}},
        {"Codex", "/w", {"--resume", "abc"}}, // engines match exactly
    };
    for (const auto &c : cases)
        EXPECT_EQ(session(c.engine, "abc", c.cwd).defaultResumeArguments(), c.arguments) << c.engine << " " << c.cwd;
    // An empty token or a cleared support flag gives no arguments at all. The directory is set in
    // both checks, so this also shows that "-C /w" is not emitted on its own.
    EXPECT_TRUE(session("codex", "", "/w").defaultResumeArguments().empty());
    HijackSession noResume = session("codex", "abc", "/w");
    noResume.supportsResume = false;
    EXPECT_TRUE(noResume.defaultResumeArguments().empty());
}

TEST(HijackSession, ResumeCommandLines) {
    using Launch = HijackSession::ResumeLaunch;
    // A launch object with arguments is used as it stands, and its directory "/l" beats the
    // top-level "/top". Otherwise the command comes from engine and token. A padded binary is
    // trimmed, a blank one gives way to the engine's own, and a blank or missing directory becomes
    // the fallback. No launch results without a token or launch arguments, in conversation mode,
    // or with support explicitly false.
    const struct {
        const char *json;
        std::optional<Launch> launch;
    } cases[] = {
        {R"({"runId":"r","engine":"codex","resumeToken":"abc","cwd":"/w"})",
         Launch{"codex", {"resume", "abc", "-C", "/w"}, "/w"}},
        {R"({"engine":"claude-code","resume":"t1","cwd":"  "})", Launch{"claude", {"--resume", "t1"}, "/fallback"}},
        {R"({"agentEngine":"forge","agentBinary":" /opt/forge \n","resumeToken":"t"})",
         Launch{"/opt/forge", {"--conversation-id", "t"}, "/fallback"}},
        {R"({"agentEngine":"amp","agentBinary":"  ","resumeToken":"t"})",
         Launch{"amp", {"threads", "continue", "t"}, "/fallback"}},
        {R"({"launch":{"command":"my-agent","args":["--continue","x"],"cwd":"/l"},"cwd":"/top"})",
         Launch{"my-agent", {"--continue", "x"}, "/l"}},
        {R"({"runId":"r","engine":"codex"})", std::nullopt},
        {R"({"engine":"codex","resumeToken":"abc","mode":"conversation"})", std::nullopt},
        {R"({"engine":"codex","resumeToken":"abc","supportsResume":false})", std::nullopt},
        {R"({"launch":{"command":"a","args":[]},"supportsResume":true})", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeOk<HijackSession>(c.json).resumeLaunchSpec("/fallback"), c.launch) << c.json;
}

TEST(HijackSession, DecodingDerivesMissingFields) {
    // A launch object is enough for a valid record. Its command also fills agentBinary, and
    // resuming counts as supported without a token.
    const HijackSession launchOnly = decodeOk<HijackSession>(R"({"launch":{"command":"agent","args":["-r"]}})");
    EXPECT_EQ(launchOnly.agentBinary, "agent");
    EXPECT_EQ(launchOnly.cwd, "");
    EXPECT_TRUE(launchOnly.supportsResume);
    EXPECT_EQ(launchOnly.launchCommand, "agent");
    EXPECT_EQ(launchOnly.launchArgs, Args{"-r"});

    const HijackSession resumeOnly = decodeOk<HijackSession>(R"({"resume":"tok"})");
    EXPECT_EQ(resumeOnly.resumeToken, "tok");
    EXPECT_TRUE(resumeOnly.supportsResume);
    // Conversation mode turns off the support that a token would imply, but an explicit
    // supportsResume value overrides the mode.
    EXPECT_FALSE(decodeOk<HijackSession>(R"({"resume":"tok","mode":"conversation"})").supportsResume);
    EXPECT_TRUE(
        decodeOk<HijackSession>(R"({"resume":"tok","mode":"conversation","supportsResume":true})").supportsResume);

    // The binary is derived from the engine, which is not always a plain copy: "claude-code" runs
    // "claude", while "gemini" keeps its name.
    EXPECT_EQ(decodeOk<HijackSession>(R"({"engine":"claude-code"})").agentBinary, "claude");
    EXPECT_EQ(decodeOk<HijackSession>(R"({"engine":"gemini"})").agentBinary, "gemini");
    EXPECT_FALSE(decodeOk<HijackSession>(R"({"engine":"gemini"})").supportsResume);
    // A supplied "agentEngine" wins even when empty; "resumeToken" likewise.
    const HijackSession empties = decodeOk<HijackSession>(R"({"runId":"r","agentEngine":"","engine":"codex",
                                                            "resumeToken":"","resume":"t"})");
    EXPECT_EQ(empties.agentEngine, "");
    EXPECT_EQ(empties.resumeToken, "");
    // The launch's directory, even empty, wins over the top-level one.
    EXPECT_EQ(decodeOk<HijackSession>(R"({"launch":{"command":"a","args":[],"cwd":""},"cwd":"/t"})").cwd, "");
    EXPECT_EQ(decodeOk<HijackSession>(R"({"launch":{"command":"a","args":[]},"cwd":"/t"})").cwd, "/t");
}

TEST(HijackSession, FailuresAndEncoding) {
    // Empty identifiers count as missing, a null launch counts as absent, and a directory alone
    // does not make a payload. The error is attached to the "runId" key in all three cases.
    for (const char *text : {"{}", R"({"runId":"","engine":"","resume":""})", R"({"launch":null,"cwd":"/w"})"}) {
        const DecodingError error = decodeFails<HijackSession>(text);
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << text;
        EXPECT_EQ(error.debugDescription(), "Missing hijack session payload") << text;
        EXPECT_EQ(error.codingPath().back().stringValue, "runId") << text;
    }
    // Malformed values must surface as their own error and not be mistaken for an empty payload. A
    // launch needs both command and args, and args must hold text.
    for (const char *text :
         {R"({"launch":{"command":"a"}})", R"({"launch":{"args":[]}})", R"({"launch":{"command":"a","args":[1]}})",
          R"({"launch":"a"})", R"({"runId":1})", R"({"runId":"r","supportsResume":"yes"})"})
        EXPECT_NE(decodeFails<HijackSession>(text).debugDescription(), "Missing hijack session payload") << text;

    const HijackSession plain = decodeOk<HijackSession>(R"({"runId":"r","engine":"codex","resumeToken":"t"})");
    EXPECT_FALSE(plain.encode().contains("launch"));
    expectRoundTrip(plain);

    const HijackSession launched =
        decodeOk<HijackSession>(R"({"runId":"r","launch":{"command":"a","args":["b"],"cwd":"/l"},"mode":"m"})");
    const json encoded = launched.encode();
    EXPECT_EQ(encoded["launch"], json::parse(R"({"command":"a","args":["b"],"cwd":"/l"})"));
    expectRoundTrip(launched);
    // The directory inside the encoded launch is taken from cwd, so clearing cwd removes that key
    // instead of writing an empty text.
    HijackSession noDirectory = launched;
    noDirectory.cwd.clear();
    EXPECT_FALSE(noDirectory.encode()["launch"].contains("cwd"));
}
