/*
 * Turns JSON into transcript blocks and back, and folds an incoming block into an existing one.
 * Identity runs through both paths: decode and combine each finish by hashing the block's fields
 * into _fallbackId, and merged may then put the existing hash back. The hash reflects the field
 * values at the moment refreshFallbackId runs, so a later change to a hashed field leaves it stale
 * until the next call.
 */
#include "models/ChatBlock.h"

#include "foundation/Fingerprint.h"
#include "foundation/KeyedContainer.h"
#include "foundation/UnicodeText.h"
#include "models/ChatContentMerge.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

// Part of the hashed bytes: changing this text changes the fallback id of every block.
constexpr std::string_view kChatBlockFingerprintHeader = "quenlark.chatblock.fallback.v2\n";
// Counted in graphemes, not bytes. Blocks that differ only after the first 96 characters get equal
// content fields in the fingerprint.
constexpr size_t kContentPrefixCharacters = 96;

// Does not trim, so an identifier made of spaces counts as present here, while
// identifiersCompatible treats it as blank.
bool nonEmpty(const std::optional<std::string> &text) { return text && !text->empty(); }

// Searches from the innermost component outwards: a path of "blocks", 3, "item" gives 3, and of
// two nested list positions the inner one is taken.
std::optional<std::int64_t> lastListPosition(const CodingPath &path) {
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (it->intValue)
            return *it->intValue;
    }
    return std::nullopt;
}

// Presence alone decides, so an incoming empty string replaces an existing text. The result refers
// to one of the arguments and must be copied while they live.
template <typename T>
const std::optional<T> &preferIncoming(const std::optional<T> &incoming, const std::optional<T> &existing) {
    return incoming ? incoming : existing;
}

} // namespace

// An absent or blank side matches whatever the other side holds. The relation is therefore not
// transitive: "r1" matches a blank and a blank matches "r2", yet "r1" and "r2" do not match.
bool identifiersCompatible(const std::optional<std::string> &a, const std::optional<std::string> &b) {
    if (!a || !b)
        return true;
    const std::string_view ta = trimmedWhitespaceAndNewlines(*a);
    const std::string_view tb = trimmedWhitespaceAndNewlines(*b);
    if (ta.empty() || tb.empty())
        return true;
    return canonicallyEquivalent(ta, tb);
}

std::expected<ChatBlock, DecodingError> ChatBlock::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    ChatBlock block;

    auto readText = [&](std::string_view key, std::optional<std::string> &field) -> std::optional<DecodingError> {
        auto text = c.decodeStringIfPresent(key);
        if (!text)
            return text.error();
        field = std::move(*text);
        return std::nullopt;
    };
    // "item_id" is read even when "itemId" is there, so a wrongly typed value under it fails the
    // decode in both cases.
    std::optional<std::string> alternateItemId;
    if (auto error = readText("id", block.id))
        return std::unexpected(*error);
    if (auto error = readText("itemId", block.itemId))
        return std::unexpected(*error);
    if (auto error = readText("item_id", alternateItemId))
        return std::unexpected(*error);
    // Tests for absence, not emptiness: an empty "itemId" stays and keeps the alternate out.
    if (!block.itemId)
        block.itemId = std::move(alternateItemId);
    if (auto error = readText("runId", block.runId))
        return std::unexpected(*error);
    if (auto error = readText("nodeId", block.nodeId))
        return std::unexpected(*error);

    auto attempt = c.decodeIntIfPresent("attempt");
    if (!attempt)
        return std::unexpected(attempt.error());
    block.attempt = *attempt;

    auto role = c.decodeString("role");
    if (!role)
        return std::unexpected(role.error());
    block.role = std::move(*role);
    auto content = c.decodeString("content");
    if (!content)
        return std::unexpected(content.error());
    block.content = std::move(*content);

    auto timestamp = c.decodeInt64IfPresent("timestampMs");
    if (!timestamp)
        return std::unexpected(timestamp.error());
    block.timestampMs = *timestamp;

    // Has to follow all field reads, since the fingerprint covers them. The list position tells
    // apart blocks of one list whose other hashed fields are equal.
    block.refreshFallbackId(lastListPosition(path));
    return block;
}

nlohmann::json ChatBlock::encode() const {
    nlohmann::json out = nlohmann::json::object();
    if (id)
        out["id"] = *id;
    if (itemId)
        out["itemId"] = *itemId;
    if (runId)
        out["runId"] = *runId;
    if (nodeId)
        out["nodeId"] = *nodeId;
    if (attempt)
        out["attempt"] = *attempt;
    out["role"] = role;
    out["content"] = content;
    if (timestampMs)
        out["timestampMs"] = *timestampMs;
    return out;
}

std::optional<std::string> ChatBlock::lifecycleId() const {
    if (nonEmpty(itemId))
        return itemId;
    if (nonEmpty(id))
        return id;
    return std::nullopt;
}

std::string ChatBlock::stableId() const {
    if (auto lifecycle = lifecycleId())
        return *lifecycle;
    return _fallbackId;
}

bool ChatBlock::isAssistantRole() const {
    const std::string normalized = lowercased(trimmedWhitespaceAndNewlines(role));
    return normalized == "assistant" || normalized == "agent";
}

bool ChatBlock::continuesAssistantTurn(const ChatBlock &existing, const ChatBlock &incoming) {
    // Absent, zero and negative attempts all become 0, so a block without an attempt continues
    // attempt 0 but not attempt 1.
    auto attemptOf = [](const ChatBlock &block) { return block.attempt && *block.attempt > 0 ? *block.attempt : 0; };
    return existing.isAssistantRole() && incoming.isAssistantRole() && attemptOf(existing) == attemptOf(incoming) &&
           identifiersCompatible(existing.runId, incoming.runId) &&
           identifiersCompatible(existing.nodeId, incoming.nodeId);
}

ChatBlock ChatBlock::combine(const ChatBlock &existing, const ChatBlock &incoming) {
    ChatBlock result;
    result.content =
        combinedChatContent(existing.content, incoming.content, existing.timestampMs, incoming.timestampMs);
    result.id = preferIncoming(incoming.id, existing.id);
    result.itemId = preferIncoming(incoming.itemId, existing.itemId);
    result.runId = preferIncoming(incoming.runId, existing.runId);
    result.nodeId = preferIncoming(incoming.nodeId, existing.nodeId);
    result.attempt = preferIncoming(incoming.attempt, existing.attempt);
    result.timestampMs = preferIncoming(incoming.timestampMs, existing.timestampMs);
    // The role is not optional, so the incoming one is taken as it is, even when empty.
    result.role = incoming.role;
    // A merged block has no list position, so this hash can differ from the one decode gave either
    // input.
    result.refreshFallbackId(std::nullopt);
    return result;
}

ChatBlock ChatBlock::merged(const ChatBlock &existing, const ChatBlock &incoming) {
    ChatBlock result = combine(existing, incoming);
    // The hash from combine covers the start of the merged content and would change while a
    // streamed message is still short. Restoring the existing one keeps stableId() the same from
    // piece to piece.
    if (!nonEmpty(result.itemId) && !nonEmpty(result.id))
        result._fallbackId = existing._fallbackId;
    return result;
}

std::string ChatBlock::fallbackFingerprint(std::optional<std::int64_t> decodeIndex) const {
    std::string buffer(kChatBlockFingerprintHeader);
    const std::optional<std::string> attemptText =
        attempt ? std::optional<std::string>(std::to_string(*attempt)) : std::nullopt;
    const std::string normalizedRole = lowercased(trimmedWhitespaceAndNewlines(role));
    const std::optional<std::string> indexText =
        decodeIndex ? std::optional<std::string>(std::to_string(*decodeIndex)) : std::nullopt;
    // Names, order and values all enter the hash, so reordering these calls changes the ids. The
    // identifiers go in untrimmed, whereas the role is normalized first: " Assistant" and
    // "assistant" give the same field. id and timestampMs are left out, so they do not affect the
    // result.
    appendFingerprintField("itemId", optionalView(itemId), buffer);
    appendFingerprintField("runId", optionalView(runId), buffer);
    appendFingerprintField("nodeId", optionalView(nodeId), buffer);
    appendFingerprintField("attempt", optionalView(attemptText), buffer);
    appendFingerprintField("role", std::string_view(normalizedRole), buffer);
    appendFingerprintField("contentPrefix", graphemePrefix(content, kContentPrefixCharacters).prefix, buffer);
    appendFingerprintField("decodeIndex", optionalView(indexText), buffer);
    return buffer;
}

void ChatBlock::refreshFallbackId(std::optional<std::int64_t> decodeIndex) {
    _fallbackId = fingerprintIdentifier("chatblock-", fallbackFingerprint(decodeIndex));
}

} // namespace Quenlark
