// Typed identifiers, short handles and the run-tab records: text and JSON
// forms, the stable rule, equality and hashing, and the decoding failures.
#include "workspaces/RunTabRecords.h"
#include "workspaces/ShortHandles.h"
#include "workspaces/TypedIdentifier.h"

#include <QSet>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;
using json = nlohmann::json;

TEST(TypedIdentifier, TextsGiveTheirIdentifiers) {
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    // Derived texts: SHA-256 of the whole UTF-8 text with version 5 and the
    // RFC 4122 variant, as an independent implementation computes them.
    const Case cases[] = {
        {"empty text", "", "E3B0C442-98FC-5C14-9AFB-F4C8996FB924"},
        {"short text", "abc", "BA7816BF-8F01-5FEA-8141-40DE5DAE2223"},
        {"eight letters", "abcdefgh", "9C56CC51-B374-53BA-9892-10D5B6D4BF57"},
        {"nine letters differ from eight", "abcdefghi", "19CC02F2-6DF4-5CC5-B1BC-9ED7B0C4D292"},
        {"run ids with a common prefix differ", "run-2026-01-01-a", "A3D807BB-EB96-5F1A-AAC4-C14F2DA18679"},
        {"the other run id", "run-2026-01-01-b", "505159FF-C26F-5553-9624-3E69E97B0CD2"},
        {"lower-case UUID is that UUID", "6f9619ff-8b86-d011-b42d-00cf4fc964ff",
         "6F9619FF-8B86-D011-B42D-00CF4FC964FF"},
        {"upper-case UUID", "6F9619FF-8B86-D011-B42D-00CF4FC964FF", "6F9619FF-8B86-D011-B42D-00CF4FC964FF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SurfaceID::fromString(c.text).text(), c.expected);
        EXPECT_EQ(WorkspaceID::fromString(c.text).text(), c.expected);
    }
}

TEST(TypedIdentifier, OnlyTheStrictFormIsParsedAsAUUID) {
    const QString uuid = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";
    const QString notStrict[] = {"6F9619FF8B86D011B42D00CF4FC964FF",      "{6F9619FF-8B86-D011-B42D-00CF4FC964FF}",
                                 "6F9619FF-8B86-D011-B42D-00CF4FC964F",   "6F9619FF-8B86-D011-B42D-00CF4FC964FG",
                                 " 6F9619FF-8B86-D011-B42D-00CF4FC964FF", "6F9619FF_8B86-D011-B42D-00CF4FC964FF"};
    for (const QString &text : notStrict) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(isStrictUUIDText(text));
        EXPECT_NE(SurfaceID::fromString(text).text(), uuid);
        EXPECT_EQ(SurfaceID::fromString(text).uuid(), stableUUID(text));
    }
    EXPECT_TRUE(isStrictUUIDText(uuid));
}

TEST(TypedIdentifier, JsonFormsAndEquality) {
    const SurfaceID literal = SurfaceID::fromString(u"terminal-1");
    const auto decoded = identifierFromJson<SurfaceID>(json("terminal-1"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, literal);
    EXPECT_EQ(qHash(*decoded), qHash(literal));
    EXPECT_EQ(toJson(literal), json(literal.text().toStdString()));

    const auto lower = identifierFromJson<PaneID>(json("6f9619ff-8b86-d011-b42d-00cf4fc964ff"));
    ASSERT_TRUE(lower);
    EXPECT_EQ(toJson(*lower).get<std::string>(), "6F9619FF-8B86-D011-B42D-00CF4FC964FF");

    for (const json &bad : {json(3), json::object(), json::array(), json(nullptr)})
        EXPECT_FALSE(identifierFromJson<SurfaceID>(bad)) << bad.dump();

    const SurfaceID fresh, other;
    EXPECT_NE(fresh, other);
    EXPECT_EQ(fresh.uuid().version(), QUuid::Random);
    QSet<SurfaceID> set{fresh, other, SurfaceID(fresh.uuid())};
    EXPECT_EQ(set.size(), 2);
}

TEST(ShortHandles, KindsTextsAndJson) {
    EXPECT_EQ(handleKindFromText(u"surface"), HandleKind::surface);
    EXPECT_EQ(handleKindFromText(u"Surface"), std::nullopt);
    EXPECT_EQ(handleKindFromText(u""), std::nullopt);
    const HandleRef ref{HandleKind::surface, 3};
    EXPECT_EQ(ref.text(), "surface:3");
    EXPECT_EQ(toJson(ref), json::parse(R"({"kind":"surface","number":3})"));
    EXPECT_EQ(handleRefFromJson(json::parse(R"({"kind":"pane","number":7,"extra":1})")),
              (HandleRef{HandleKind::pane, 7}));

    for (const char *bad : {R"({"kind":"Surface","number":3})", R"({"kind":"surface"})", R"({"number":3})",
                            R"({"kind":"surface","number":"3"})", R"({"kind":"surface","number":3.5})", "[]"})
        EXPECT_FALSE(handleRefFromJson(json::parse(bad))) << bad;
}

TEST(ShortHandles, ResolverPairsIdentifiersBothWays) {
    HandleResolver resolver;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const HandleRef first = resolver.handle(HandleKind::surface, a);
    EXPECT_EQ(first, (HandleRef{HandleKind::surface, 1}));
    EXPECT_EQ(resolver.handle(HandleKind::surface, a), first);
    EXPECT_EQ(resolver.handle(HandleKind::pane, a), (HandleRef{HandleKind::pane, 2}));
    EXPECT_EQ(resolver.resolve(first), a);
    resolver.forget(HandleKind::surface, a);
    EXPECT_EQ(resolver.resolve(first), std::nullopt);
    EXPECT_EQ(resolver.existingHandle(HandleKind::surface, a), std::nullopt);
    // Numbers are never handed out twice.
    EXPECT_EQ(resolver.handle(HandleKind::surface, b).number, 3);
}

TEST(RunTabRecords, RunWorkspaceJsonEqualityAndHash) {
    using std::chrono::milliseconds;
    const RunWorkspace tab{"run-1", "Deploy", "3 nodes", TimePointMs(milliseconds(1765000000123)),
                           TimePointMs(milliseconds(1765000000000))};
    const json encoded = toJson(tab);
    EXPECT_EQ(encoded, json::parse(R"({"runId":"run-1","title":"Deploy","preview":"3 nodes",
                                       "timestamp":1765000000123,"createdAt":1765000000000})"));
    EXPECT_EQ(runWorkspaceFromJson(encoded), tab);

    RunWorkspace later = tab;
    later.timestamp += milliseconds(1);
    EXPECT_NE(later, tab);
    EXPECT_EQ(later.id(), tab.id());
    EXPECT_NE(qHash(later), qHash(tab));

    for (const char *key : {"runId", "title", "preview", "timestamp", "createdAt"}) {
        json missing = encoded;
        missing.erase(key);
        EXPECT_FALSE(runWorkspaceFromJson(missing)) << "without " << key;
        json mistyped = encoded;
        mistyped[key] = json::array();
        EXPECT_FALSE(runWorkspaceFromJson(mistyped)) << "mistyped " << key;
    }
}

TEST(RunTabRecords, TerminalBackendTexts) {
    for (auto backend : {TerminalBackend::ghostty, TerminalBackend::tmux, TerminalBackend::native})
        EXPECT_EQ(terminalBackendFromJson(toJson(backend)), backend);
    EXPECT_EQ(toJson(TerminalBackend::native), json("native"));
    for (const json &bad : {json("Tmux"), json("pty"), json(""), json(1)})
        EXPECT_FALSE(terminalBackendFromJson(bad)) << bad.dump();
}

TEST(RunTabRecords, HijackBindingResumeTokenOnlyWhenPresent) {
    const HijackBinding without{"claude", true, std::nullopt};
    const json encoded = toJson(without);
    EXPECT_EQ(encoded, json::parse(R"({"agent":"claude","autoHijacked":true})"));
    EXPECT_EQ(hijackBindingFromJson(encoded), without);

    const HijackBinding with{"claude", true, QString("tok-1")};
    EXPECT_EQ(toJson(with)["resumeToken"], "tok-1");
    EXPECT_EQ(hijackBindingFromJson(toJson(with)), with);
    EXPECT_NE(with, without);
    EXPECT_NE(qHash(with), qHash(without));
    // An empty token is still a token.
    EXPECT_NE((HijackBinding{"claude", true, QString("")}), without);

    EXPECT_FALSE(hijackBindingFromJson(json::parse(R"({"agent":"claude"})")));
    EXPECT_FALSE(hijackBindingFromJson(json::parse(R"({"autoHijacked":false})")));
    EXPECT_FALSE(hijackBindingFromJson(json::parse(R"({"agent":"a","autoHijacked":false,"resumeToken":5})")));
}
