/*
 * Cuts transcript text into prose and code segments, decodes entities, and maps block roles to
 * display names and privacy texts. The parser walks the text line by line, gathers views of the
 * lines in one of two buffers, and joins and trims a buffer when a fence or the end of the text
 * closes it. Splitting and line-break trimming share one UTF-8 decoder, so they recognise
 * separators outside ASCII too. No state is kept between calls.
 */
#include "foundation/ChatBlockText.h"

#include "foundation/UnicodeText.h"

#include <unicode/utf8.h>

#include <array>
#include <utility>

namespace Quenlark {

namespace {

// The code point at `offset` and the offset after it; an invalid byte reads
// as U+FFFD and takes one byte.
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t offset) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    int32_t i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    U8_NEXT(bytes, i, static_cast<int32_t>(text.size()), c);
    // U8_NEXT reports ill-formed input as a negative value. The offset still moves forward, so
    // loops that step by it come to an end.
    return {c < 0 ? U'\uFFFD' : static_cast<char32_t>(c), static_cast<std::size_t>(i)};
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

// The text without leading and trailing line-break characters.
std::string_view trimmedLineBreaks(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto [c, next] = codePointAt(text, begin);
        if (!isLineBreak(c))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back over continuation bytes (10xxxxxx) to the lead byte, so that a whole character
        // is tested. U+2028 is E2 80 A8: from A8 this goes back two bytes to E2.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        if (!isLineBreak(codePointAt(text, start).first))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // For "  ab " the first kept index is 2 and the last is 3, which gives a length of 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Works in one pass and does not rescan what it inserted. The searched text must not be empty, or
// the search would never advance.
void replaceAll(std::string &text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    // Any match moves start past zero, so zero here means nothing was found and the text can stay
    // as it is.
    if (start == 0)
        return;
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

std::string joinLines(const std::vector<std::string_view> &lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            joined += '\n';
        joined.append(lines[i]);
    }
    return joined;
}

} // namespace

std::string decodeHTMLEntities(std::string_view text) {
    std::string out(text);
    if (text.find('&') == std::string_view::npos)
        return out;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> table = {{
        {"&quot;", "\""},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&apos;", "'"},
        {"&#39;", "'"},
        {"&#x27;", "'"},
        {"&#34;", "\""},
        {"&#x22;", "\""},
        {"&nbsp;", " "},
        {"&amp;", "&"},
    }};
    for (const auto &[entity, replacement] : table)
        replaceAll(out, entity, replacement);
    return out;
}

std::vector<ChatMarkdownSegment> ChatMarkdownSegment::parse(std::string_view text) {
    std::vector<ChatMarkdownSegment> segments;
    std::vector<std::string_view> textBuffer;
    std::vector<std::string_view> codeBuffer;
    std::optional<std::string> language;
    bool inCode = false;

    // Blankness is judged by trimming all whitespace, but the stored prose loses only its outer
    // line breaks. The buffer "", "  a", "" therefore becomes "  a", with its indentation kept.
    auto flushText = [&] {
        const std::string joined = joinLines(textBuffer);
        textBuffer.clear();
        const std::string_view trimmed = trimmedLineBreaks(joined);
        if (!trimmedWhitespaceAndNewlines(trimmed).empty())
            segments.push_back(prose(std::string(trimmed)));
    };
    auto flushCode = [&] {
        const std::string joined = joinLines(codeBuffer);
        codeBuffer.clear();
        // Hands the language to the segment and leaves it unset. The code is copied out of the
        // local joined string, which ends with this call.
        segments.push_back(code(std::exchange(language, std::nullopt), std::string(trimmedLineBreaks(joined))));
    };

    // For "a", "```cpp", "x", "```" on four lines, the first fence flushes prose "a", the second
    // flushes code "x" with language "cpp", and the final flush finds an empty buffer and adds
    // nothing.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        // Used only to recognise fences; the untrimmed line goes into the buffer, so code keeps
        // its indentation.
        const std::string_view trimmed = trimmedSpacesAndTabs(line);
        // Inside code, a line that starts this way closes the block whatever follows the
        // backticks; those words are ignored.
        if (trimmed.starts_with("```")) {
            if (!inCode) {
                flushText();
                const std::string_view rest = trimmedWhitespaceAndNewlines(trimmed.substr(3));
                const auto words = splitOnWhitespace(rest, SIZE_MAX, true);
                language = words.empty() ? std::nullopt : std::optional<std::string>(words.front());
                inCode = true;
            } else {
                flushCode();
                inCode = false;
            }
        } else {
            (inCode ? codeBuffer : textBuffer).push_back(line);
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (inCode)
        flushCode();
    else
        flushText();
    return segments;
}

// The pieces are views into the given text, which must outlive them. Dropped empty pieces don't
// count towards the limit: " a b c" with a limit of 1 and omitEmpty gives "a" and "b c".
std::vector<std::string_view> splitOnWhitespace(std::string_view text, std::size_t maxSplits, bool omitEmpty) {
    std::vector<std::string_view> pieces;
    if (maxSplits == 0 || text.empty()) {
        // Empty text gives one empty piece, or none at all when empty pieces are omitted.
        if (!(text.empty() && omitEmpty))
            pieces.push_back(text);
        return pieces;
    }
    std::size_t pieceStart = 0;
    std::size_t offset = 0;
    while (offset < text.size() && pieces.size() < maxSplits) {
        const auto [c, next] = codePointAt(text, offset);
        if (isWhitespaceOrNewline(c)) {
            const std::string_view piece = text.substr(pieceStart, offset - pieceStart);
            if (!(piece.empty() && omitEmpty))
                pieces.push_back(piece);
            pieceStart = next;
        }
        offset = next;
    }
    const std::string_view rest = text.substr(pieceStart);
    if (!(rest.empty() && omitEmpty))
        pieces.push_back(rest);
    return pieces;
}

std::string normalizedChatRole(std::string_view role) { return lowercased(trimmedWhitespaceAndNewlines(role)); }

std::string chatRoleDisplayName(std::string_view role) {
    std::string lower = lowercased(role);
    if (lower == "assistant" || lower == "agent")
        return "assistant";
    if (lower == "user" || lower == "prompt")
        return "user";
    if (lower == "tool" || lower == "tool_call")
        return "tool call";
    if (lower == "tool_result")
        return "tool result";
    return lower; // stderr, system, status and any other role as written
}

std::string chatPrivacyPlaceholder(std::string_view role) {
    // Trimmed here but not in chatRoleDisplayName, so " user " gets the prompt placeholder while
    // its display name keeps the spaces.
    const std::string normalized = normalizedChatRole(role);
    if (normalized == "assistant" || normalized == "agent")
        return "[assistant response hidden in privacy mode]";
    if (normalized == "user" || normalized == "prompt")
        return "[prompt hidden in privacy mode]";
    if (normalized == "tool" || normalized == "tool_call")
        return "[tool call hidden in privacy mode]";
    if (normalized == "tool_result")
        return "[tool result hidden in privacy mode]";
    if (normalized == "stderr")
        return "[stderr hidden in privacy mode]";
    if (normalized == "system" || normalized == "status")
        return "[system event hidden in privacy mode]";
    // Unknown roles get a placeholder too, so a new role doesn't expose its content.
    return "[content hidden in privacy mode]";
}

} // namespace Quenlark
