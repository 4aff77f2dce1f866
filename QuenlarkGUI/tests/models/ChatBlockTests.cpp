/*
 * Pins down how a ChatBlock gets its identity, what JSON it accepts, when two blocks belong to one
 * assistant turn and how they join. Blocks come from JSON, singly or as a list, or from a local
 * helper that fills in role and content. The fallback id is a stored value, so changing a field
 * afterwards leaves the old id in place until it is refreshed. Several tests change one block step
 * by step, so their expectations depend on the order of the lines.
 */
#include "models/ChatBlock.h"
#include "models/ModelList.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

using nlohmann::json;

namespace {

ChatBlock block(std::string role, std::string content) {
    ChatBlock b;
    b.role = std::move(role);
    b.content = std::move(content);
    // The id is derived from role and content, so it can only be computed once both are set.
    b.refreshFallbackId();
    return b;
}

} // namespace

TEST(ChatBlock, FingerprintLayoutAndFallbackId) {
    auto list = decodeModelList<ChatBlock>(
        json::parse(R"([{"runId":"r","nodeId":"n","attempt":1,"role":" Assistant","content":"Hi"}])"));
    ASSERT_TRUE(list.has_value());
    const ChatBlock &b = list->front();
    // A field is written as name=byte length:value, and -1 with no value marks an absent one, as
    // for itemId here. The role is trimmed and lowercased before it is measured, so " Assistant"
    // counts 9 bytes, not 10.
    EXPECT_EQ(b.fallbackFingerprint(0),
              "quenlark.chatblock.fallback.v2\nitemId=-1:\nrunId=1:r\nnodeId=1:n\nattempt=1:1\nrole=9:assistant\n"
              "contentPrefix=2:Hi\ndecodeIndex=1:0\n");
    // SHA-256 of the bytes above, computed independently.
    EXPECT_EQ(b._fallbackId, "chatblock-0bc8e134915f687c51572fc2b2a5b5c1ebf2c41d8a8759190a206f8871c5f43f");
    EXPECT_EQ(b.stableId(), b._fallbackId);
    EXPECT_EQ(b.role, " Assistant"); // stored as decoded

    const ChatBlock combined = ChatBlock::combine(b, b);
    const std::string fingerprint = combined.fallbackFingerprint(std::nullopt);
    // The expected ending is 16 bytes: 11 for the name, then =, -1, the colon and the newline.
    EXPECT_EQ(fingerprint.substr(fingerprint.size() - 16), "decodeIndex=-1:\n");
}

TEST(ChatBlock, DecodeIndexAndContentPrefix) {
    const json same = json::parse(R"({"role":"assistant","content":"same text"})");
    auto list = decodeModelList<ChatBlock>(json::array({same, same}));
    ASSERT_TRUE(list.has_value());
    auto alone = ChatBlock::decode(same);
    ASSERT_TRUE(alone.has_value());
    // The list positions 0 and 1 enter the fingerprint and a block decoded alone has none, so
    // equal JSON gives three different ids.
    EXPECT_NE((*list)[0]._fallbackId, (*list)[1]._fallbackId);
    EXPECT_NE((*list)[0]._fallbackId, alone->_fallbackId);
    EXPECT_NE((*list)[1]._fallbackId, alone->_fallbackId);
    // The last list position of the path counts, at any depth.
    auto nested = ChatBlock::decode(same, {CodingKey::index(1), CodingKey::key("block")});
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(nested->_fallbackId, (*list)[1]._fallbackId);

    // Role case and blanks do not matter; content past 96 characters does not either.
    const std::string base(96, 'x');
    ChatBlock a = block("assistant", base + "tail one");
    ChatBlock b = block("  ASSISTANT\n", base + "another tail");
    EXPECT_EQ(a._fallbackId, b._fallbackId);
    // 96 user-perceived characters, not bytes: "e" + combining acute is one character.
    std::string accented;
    for (int i = 0; i < 96; ++i)
        accented += "e\u0301";
    ChatBlock c = block("assistant", accented + "z");
    // The prefix is cut by characters but its length is written in bytes: 96 characters of 3 bytes
    // (one for e, two for the accent) make 288, and the z is the 97th character.
    EXPECT_NE(c.fallbackFingerprint(std::nullopt).find("contentPrefix=288:"), std::string::npos);
}

TEST(ChatBlock, DecodingRules) {
    // A null itemId counts as absent, so item_id is used; empty content is accepted.
    auto alternate = ChatBlock::decode(json::parse(R"({"itemId":null,"item_id":"i2","role":"a","content":""})"));
    ASSERT_TRUE(alternate.has_value());
    EXPECT_EQ(alternate->itemId, "i2");
    auto primary = ChatBlock::decode(json::parse(R"({"itemId":"i1","item_id":"i2","role":"a","content":"c"})"));
    ASSERT_TRUE(primary.has_value());
    EXPECT_EQ(primary->itemId, "i1");
    // Encoding writes the itemId spelling only and leaves out the optional fields that have no
    // value.
    EXPECT_EQ(primary->encode(), json::parse(R"({"itemId":"i1","role":"a","content":"c"})"));

    // Role and content are required and may not be null. An optional field may be missing, but a
    // wrong type in it fails the whole block instead of being ignored.
    const char *failing[] = {
        R"({"content":"c"})",
        R"({"role":"a"})",
        R"({"role":null,"content":"c"})",
        R"({"role":"a","content":"c","attempt":"1"})",
        R"({"role":"a","content":"c","item_id":5})",
        R"({"role":"a","content":"c","timestampMs":1.5})",
        R"({"role":"a","content":"c","id":7})",
        R"("text")",
    };
    for (const char *text : failing)
        EXPECT_FALSE(ChatBlock::decode(json::parse(text)).has_value()) << text;
}

TEST(ChatBlock, Identities) {
    ChatBlock b = block("assistant", "x");
    // An empty itemId counts as none, so id is next in line.
    b.itemId = "";
    b.id = "b7";
    EXPECT_EQ(b.stableId(), "b7");
    EXPECT_EQ(b.lifecycleId(), "b7");
    b.itemId = "i";
    EXPECT_EQ(b.stableId(), "i");
    b.itemId = std::nullopt;
    b.id = "";
    // Unlike stableId, lifecycleId does not fall back to the computed id, so callers can tell that
    // the block has no real one.
    EXPECT_EQ(b.lifecycleId(), std::nullopt);
    EXPECT_EQ(b.stableId(), b._fallbackId);
}

TEST(ChatBlock, AssistantTurns) {
    for (const char *role : {" Assistant ", "AGENT", "agent\n"})
        EXPECT_TRUE(block(role, "x").isAssistantRole()) << role;
    EXPECT_FALSE(block("tool", "x").isAssistantRole());

    ChatBlock x = block("assistant", "a");
    ChatBlock y = block("agent", "b");
    x.runId = "r1";
    // An empty run id does not conflict with "r1"; two different non-empty ones do, after
    // trimming.
    y.runId = "";
    x.nodeId = y.nodeId = "n";
    // x has no attempt set, which counts as 0 and so matches.
    y.attempt = 0;
    EXPECT_TRUE(ChatBlock::continuesAssistantTurn(x, y));
    y.attempt = -3; // negative counts as 0
    EXPECT_TRUE(ChatBlock::continuesAssistantTurn(x, y));
    y.runId = "r2";
    EXPECT_FALSE(ChatBlock::continuesAssistantTurn(x, y));
    y.runId = " r1 ";
    EXPECT_TRUE(ChatBlock::continuesAssistantTurn(x, y));
    y.attempt = 1;
    EXPECT_FALSE(ChatBlock::continuesAssistantTurn(x, y));
    // Clearing the attempt makes it match again, so only the user role can break the turn here.
    y.attempt = std::nullopt;
    y.role = "user";
    EXPECT_FALSE(ChatBlock::continuesAssistantTurn(x, y));
}

TEST(ChatBlock, CombineAndMerged) {
    ChatBlock existing = block("assistant", "xyz");
    existing.timestampMs = 200;
    existing.runId = "r";
    ChatBlock incoming = block("agent", "cde");
    incoming.timestampMs = 100;
    incoming.nodeId = "n";

    // The texts share no seam and the incoming block is older (100 against 200), so its text goes
    // first. The run id missing from the incoming block is kept from the existing one.
    ChatBlock combined = ChatBlock::combine(existing, incoming);
    EXPECT_EQ(combined.content, "cdexyz");
    EXPECT_EQ(combined.role, "agent");
    EXPECT_EQ(combined.runId, "r");
    EXPECT_EQ(combined.nodeId, "n");
    EXPECT_EQ(combined.timestampMs, 100);

    incoming.timestampMs.reset();
    EXPECT_EQ(ChatBlock::combine(existing, incoming).content, "cde");

    // Without identifiers the merged block keeps the existing block's identity.
    ChatBlock merged = ChatBlock::merged(existing, incoming);
    // Keeping the old id lets a block grow without changing identity; combine alone ends up with a
    // different id.
    EXPECT_EQ(merged._fallbackId, existing._fallbackId);
    EXPECT_NE(ChatBlock::combine(existing, incoming)._fallbackId, existing._fallbackId);
    incoming.itemId = "item";
    EXPECT_EQ(ChatBlock::merged(existing, incoming).stableId(), "item");

    ChatBlock hello = block("assistant", "Hello");
    ChatBlock world = block("assistant", "Hello world");
    // One text is a prefix of the other, so the longer one survives in either order.
    EXPECT_EQ(ChatBlock::merged(hello, world).content, "Hello world");
    EXPECT_EQ(ChatBlock::merged(world, hello).content, "Hello world");
}
