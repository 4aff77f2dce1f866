#pragma once

// One entry of a run node's transcript. Blocks arrive as finished lists and as
// streams in which one assistant message comes in many pieces; the transcript
// keys pieces by lifecycleId(), asks continuesAssistantTurn() and
// chatContentContinues() whether an incoming piece belongs to the previous
// block, and replaces that block by merged().
//
// Every block carries `_fallbackId`, "chatblock-" + SHA-256 hex of a content
// fingerprint, so blocks without identifiers still have a stable identity.
// Decoding computes it; code that builds a block field by field calls
// refreshFallbackId().

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct ChatBlock {
    std::optional<std::string> id;
    std::optional<std::string> itemId;
    std::optional<std::string> runId;
    std::optional<std::string> nodeId;
    std::optional<std::int64_t> attempt;
    std::string role;
    std::string content;
    std::optional<std::int64_t> timestampMs;
    std::string _fallbackId; // computed; never read from or written to JSON

    // Strict: a wrongly typed value under any key, or a missing "role" or
    // "content", fails. The decode index of the fingerprint is the last list
    // position of `path`.
    static std::expected<ChatBlock, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    // itemId when non-empty, else id when non-empty, else absent.
    std::optional<std::string> lifecycleId() const;
    // itemId when non-empty, else id when non-empty, else _fallbackId.
    std::string stableId() const;
    // role, trimmed and lower-cased, is "assistant" or "agent".
    bool isAssistantRole() const;

    // Both assistant blocks of the same attempt, run and node.
    static bool continuesAssistantTurn(const ChatBlock &existing, const ChatBlock &incoming);
    // The field merge of an existing and an incoming block.
    static ChatBlock combine(const ChatBlock &existing, const ChatBlock &incoming);
    // combine(), keeping the existing block's fallback identity when the result
    // has no identifier of its own.
    static ChatBlock merged(const ChatBlock &existing, const ChatBlock &incoming);

    // The bytes whose SHA-256 gives _fallbackId.
    std::string fallbackFingerprint(std::optional<std::int64_t> decodeIndex) const;
    void refreshFallbackId(std::optional<std::int64_t> decodeIndex = std::nullopt);

    friend bool operator==(const ChatBlock &, const ChatBlock &) = default;
};

// True when neither side is a non-blank text or both trimmed texts are equal.
bool identifiersCompatible(const std::optional<std::string> &a, const std::optional<std::string> &b);

} // namespace Quenlark
