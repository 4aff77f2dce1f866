#pragma once
// The text operations a node's transcript shares between its filter, its
// block view and its copied form: HTML entities decoded once, prose and
// fenced code cut apart, a bounded split at whitespace, and the display name
// and privacy text of a block's role. Pure functions on UTF-8; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// The ten common entities ("&quot;" … "&amp;") replaced in a fixed order,
// ampersand last, so "&amp;lt;" becomes "&lt;" and never "<". Text without an
// ampersand comes back unchanged; entities in capitals are left alone.
std::string decodeHTMLEntities(std::string_view text);

// One piece of a transcript block: prose, or the lines between two fences.
struct ChatMarkdownSegment {
    enum class Kind { text, code };
    Kind kind = Kind::text;
    std::string text; // the prose, or the code
    std::optional<std::string> language;

    static ChatMarkdownSegment prose(std::string text) { return {Kind::text, std::move(text), std::nullopt}; }
    static ChatMarkdownSegment code(std::optional<std::string> language, std::string code) {
        return {Kind::code, std::move(code), std::move(language)};
    }

    // Lines starting with ``` (after spaces and tabs) open and close code; the
    // opening fence's first word is the language. A fence never closed makes
    // the rest code; blank prose is dropped, empty code kept.
    static std::vector<ChatMarkdownSegment> parse(std::string_view text);

    friend bool operator==(const ChatMarkdownSegment &, const ChatMarkdownSegment &) = default;
};

// Splits at Unicode whitespace. At most `maxSplits` pieces are cut (0: the
// whole text is one piece); the rest after the last cut is the final piece,
// whitespace and all. Empty pieces are dropped when `omitEmpty`.
std::vector<std::string_view> splitOnWhitespace(std::string_view text, std::size_t maxSplits, bool omitEmpty);

// "assistant" for assistant and agent, "user" for user and prompt, "tool call",
// "tool result", "stderr", "system", "status"; any other role lower-cased.
// The role is lower-cased, not trimmed.
std::string chatRoleDisplayName(std::string_view role);

// The text shown in place of a block's content in privacy mode (role trimmed
// and lower-cased): "[assistant response hidden in privacy mode]" and its kin.
std::string chatPrivacyPlaceholder(std::string_view role);

// The role trimmed of whitespace and line breaks, lower-cased.
std::string normalizedChatRole(std::string_view role);

} // namespace Quenlark
