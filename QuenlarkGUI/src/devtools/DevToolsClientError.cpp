/*
 * Turns the engine's error codes, or free text that names one, into a DevToolsClientError and
 * words that error for the user. The code constructor looks the code up in a table and reads the
 * message as a text or a number, depending on the case; fromMessage cuts a code out of longer text
 * and passes it to that constructor. userMessage and recoveryHint then switch over the stored
 * case. Payload rules and wording depend on each other: the -1 stored for an unreadable number is
 * hidden by one message and printed by others.
 */
#include "devtools/DevToolsClientError.h"

#include <charconv>
#include <utility>

namespace Quenlark {

namespace {

using Case = DevToolsClientError::Case;

// One UTF-8 scalar starting at `at` (invalid bytes read as themselves).
char32_t scalarAt(std::string_view text, std::size_t at, std::size_t &length) {
    // The cast keeps bytes from 0x80 up positive where char is signed. `at` must lie inside the
    // text.
    const auto byte = static_cast<unsigned char>(text[at]);
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    // A sequence cut short by the end of the text is read as a single byte, so the loop below
    // stays inside the text.
    if (at + extra >= text.size())
        extra = 0;
    // The mask drops the length bits of the lead byte: for 0xC3 0xA9, extra is 1 and the mask
    // 0x1F, leaving 0x03; the loop then shifts in 0x29 and gives 0xE9.
    char32_t value = extra == 0 ? byte : byte & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i)
        value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    length = static_cast<std::size_t>(extra) + 1;
    return value;
}

// Decimal digits: ASCII and the common non-ASCII digit blocks.
bool isNumberScalar(char32_t c) {
    // Wider than what wholeInteger accepts: firstInteger collects a run holding non-ASCII digits
    // whole and then gets no number, instead of a wrong one made from its ASCII part.
    return (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9) ||
           (c >= 0x0966 && c <= 0x096F) || (c >= 0xFF10 && c <= 0xFF19);
}

// An optional sign and ASCII digits, the whole text, within 64 bits.
std::optional<std::int64_t> wholeInteger(std::string_view text) {
    // std::from_chars takes a leading minus but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const std::size_t digitsFrom = !text.empty() && text.front() == '-' ? 1 : 0;
    // Covers empty text and a lone sign.
    if (text.size() <= digitsFrom)
        return std::nullopt;
    for (std::size_t i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow is reported as an error, so 9223372036854775808 gives no value rather than a
    // clamped one.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> wholeMessageInteger(const std::optional<std::string> &text) {
    return text ? wholeInteger(std::string_view(*text)) : std::nullopt;
}

// The first run of number characters (with a "-" just before it as its sign).
std::optional<std::int64_t> firstInteger(const std::optional<std::string> &message) {
    if (!message)
        return std::nullopt;
    const std::string_view text = *message;
    std::string collected;
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
        const char32_t c = scalarAt(text, at, length);
        if (isNumberScalar(c)) {
            collected.append(text.substr(at, length));
        } else if (collected.empty() && c == U'-') {
            collected.push_back('-');
        } else if (!collected.empty()) {
            // The first other character after the run ends it: "Iteration 12 of 30" collects "12"
            // and gives 12.
            break;
        }
    }
    return wholeInteger(std::string_view(collected));
}

// Scalars from 0x80 up count as part of a word, so a code with an accented letter attached becomes
// one longer token and does not match the table by its front part. An underscore ends the token.
bool isWordCharacter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c >= 0x80;
}

// An empty text counts as missing, so the user does not get a blank message.
std::string orDefault(const std::optional<std::string> &text, std::string_view fallback) {
    return text && !text->empty() ? *text : std::string(fallback);
}

} // namespace

// Stores the payload as given, with none of the code table's fallbacks. malformedEvent has no row
// in that table and is built this way.
DevToolsClientError DevToolsClientError::make(Case kind, std::optional<std::string> text,
                                              std::optional<std::int64_t> number) {
    DevToolsClientError error;
    error.m_case = kind;
    error.m_text = std::move(text);
    error.m_number = number;
    return error;
}

// Text and number stay unset: for this case userMessage reads the transport's description and
// operator== its code.
DevToolsClientError DevToolsClientError::networkError(TransportError transport) {
    DevToolsClientError error;
    error.m_case = Case::network;
    error.m_transport = std::move(transport);
    return error;
}

DevToolsClientError::DevToolsClientError(std::string_view code, const std::optional<std::string> &message) {
    const std::string codeText(code);
    struct Row {
        std::string_view code;
        Case kind;
    };
    // network, malformedEvent and unknown have no row. A new engine code needs one here, and a
    // branch in the switch below if it carries a payload.
    static constexpr Row rows[] = {
        {"RunNotFound", Case::runNotFound},
        {"FrameOutOfRange", Case::frameOutOfRange},
        {"InvalidRunId", Case::invalidRunId},
        {"InvalidNodeId", Case::invalidNodeId},
        {"InvalidIteration", Case::invalidIteration},
        {"InvalidFrameNo", Case::invalidFrameNo},
        {"SeqOutOfRange", Case::seqOutOfRange},
        {"NodeNotFound", Case::nodeNotFound},
        {"AttemptNotFound", Case::attemptNotFound},
        {"AttemptNotFinished", Case::attemptNotFinished},
        {"NodeHasNoOutput", Case::nodeHasNoOutput},
        {"IterationNotFound", Case::iterationNotFound},
        {"MalformedOutputRow", Case::malformedOutputRow},
        {"PayloadTooLarge", Case::payloadTooLarge},
        {"ConfirmationRequired", Case::confirmationRequired},
        {"Busy", Case::busy},
        {"UnsupportedSandbox", Case::unsupportedSandbox},
        {"VcsError", Case::vcsError},
        {"WorkingTreeDirty", Case::workingTreeDirty},
        {"RewindFailed", Case::rewindFailed},
        {"DiffTooLarge", Case::diffTooLarge},
        {"RateLimited", Case::rateLimited},
        {"BackpressureDisconnect", Case::backpressureDisconnect},
    };
    // The result for a code without a row: the code becomes the text and the message is dropped,
    // so "Foo" reads "Unknown error: Foo".
    m_case = Case::unknown;
    m_text = codeText;
    for (const auto &row : rows) {
        if (row.code != code)
            continue;
        m_case = row.kind;
        // Without this reset, a case that takes no payload, such as busy, would keep its code as
        // text and compare unequal to the same case built by make.
        m_text.reset();
        switch (row.kind) {
        case Case::runNotFound:
        case Case::invalidRunId:
        case Case::invalidNodeId: m_text = message.value_or(codeText); break;
        case Case::nodeNotFound:
        case Case::attemptNotFound: m_text = message.value_or("unknown"); break;
        case Case::frameOutOfRange:
        // The whole message has to be the number: "42" stores 42, while "frame 42" or no message
        // stores -1.
        case Case::seqOutOfRange: m_number = wholeMessageInteger(message).value_or(-1); break;
        // Left unset when unreadable; userMessage then drops the number from the sentence.
        case Case::invalidFrameNo: m_number = wholeMessageInteger(message); break;
        case Case::invalidIteration:
        // The number may sit inside a sentence: "size 2048 bytes" stores 2048.
        case Case::payloadTooLarge: m_number = firstInteger(message); break;
        case Case::iterationNotFound: m_number = firstInteger(message).value_or(-1); break;
        case Case::unsupportedSandbox:
        case Case::vcsError:
        case Case::workingTreeDirty:
        case Case::rewindFailed:
        // A missing message stays missing, which makes userMessage use its default sentence.
        case Case::diffTooLarge: m_text = message; break;
        default: break;
        }
        return;
    }
}

// Reads the word after the marker as a code: "Gateway error.Busy: retry" gives busy. The
// constructor gets no message, so payloads are its fallbacks, and "error.RunNotFound" carries the
// text "RunNotFound".
std::optional<DevToolsClientError> DevToolsClientError::fromMessage(std::string_view text) {
    // If no known code follows the last marker, the result is none; earlier markers are not tried.
    const auto marker = text.rfind("error.");
    if (marker == std::string_view::npos)
        return std::nullopt;
    std::size_t end = marker + 6;
    for (std::size_t length = 0; end < text.size(); end += length) {
        if (!isWordCharacter(scalarAt(text, end, length)))
            break;
    }
    const std::string_view token = text.substr(marker + 6, end - marker - 6);
    // The table's codes start with an ASCII capital, so ordinary text such as "error.code" is
    // turned away before the lookup.
    if (token.empty() || token.front() < 'A' || token.front() > 'Z')
        return std::nullopt;
    DevToolsClientError error(token, std::nullopt);
    // Returning none lets the caller tell text without an engine code from a real engine error.
    if (error.kind() == Case::unknown)
        return std::nullopt;
    return error;
}

std::string DevToolsClientError::userMessage() const {
    const std::string n = m_number ? std::to_string(*m_number) : std::string();
    const std::string text = m_text.value_or("");
    switch (m_case) {
    case Case::runNotFound: return "Run not found: " + text;
    case Case::frameOutOfRange: return "Frame out of range: " + n;
    case Case::invalidRunId: return "Invalid run ID: " + text;
    case Case::invalidNodeId: return "Invalid node ID: " + text;
    case Case::invalidIteration: return m_number ? "Invalid iteration: " + n : "Invalid iteration";
    case Case::invalidFrameNo: return m_number ? "Invalid frame number: " + n : "Invalid frame number";
    case Case::seqOutOfRange: return "Sequence out of range: " + n;
    case Case::nodeNotFound: return "Node not found: " + text;
    case Case::attemptNotFound: return "Attempt not found: " + text;
    case Case::iterationNotFound:
        // Hides the -1 that the constructor stores when the message held no number.
        return m_number && *m_number >= 0 ? "Iteration not found: " + n : "Iteration not found.";
    case Case::payloadTooLarge:
        // A size below 1 tells the user nothing, so it is left out like a missing one.
        return m_number && *m_number >= 1 ? "Output payload is too large (" + n + " bytes)."
                                          : "Output payload is too large.";
    case Case::unsupportedSandbox: return orDefault(m_text, "This run uses a sandbox that cannot be rewound.");
    case Case::vcsError: return orDefault(m_text, "Failed due to a VCS error.");
    case Case::workingTreeDirty: return orDefault(m_text, "Working copy is dirty and cannot be diffed safely.");
    case Case::rewindFailed: return orDefault(m_text, "Rewind failed and rollback was partial.");
    case Case::diffTooLarge: return orDefault(m_text, "Diff is too large to render.");
    case Case::network: return "Network error: " + (m_transport ? m_transport->description : std::string());
    case Case::malformedEvent: return "Malformed event: " + text;
    case Case::unknown: return "Unknown error: " + text;
    case Case::attemptNotFinished: return "Attempt is still running.";
    case Case::nodeHasNoOutput: return "This node has no output table.";
    case Case::malformedOutputRow: return "Output row is malformed and cannot be rendered.";
    case Case::confirmationRequired: return "Rewind confirmation required.";
    case Case::busy: return "Another rewind is in progress.";
    case Case::rateLimited: return "Rewind rate limit exceeded.";
    case Case::backpressureDisconnect: return "Disconnected due to backpressure";
    }
    // Reached only if m_case holds a value outside the enum. The switch has no default label, so
    // compilers can warn when a new case is not handled.
    return "Unknown error: " + text;
}

// Depends on the case alone, not on the payload; unknown has no hint.
std::optional<std::string> DevToolsClientError::recoveryHint() const {
    switch (m_case) {
    case Case::runNotFound: return "Check that the run ID is correct and the run has not been deleted.";
    case Case::frameOutOfRange: return "The requested frame may no longer exist. Try the latest frame.";
    case Case::invalidRunId: return "Run IDs must match [a-z0-9_-]{1,64}.";
    case Case::invalidNodeId: return "Node IDs must match [a-zA-Z0-9:_-]{1,128}.";
    case Case::invalidIteration: return "Iteration must be a non-negative i32.";
    case Case::invalidFrameNo: return "Frame numbers must be non-negative integers.";
    case Case::seqOutOfRange: return "Reconnect without afterSeq to resync.";
    case Case::nodeNotFound: return "Select an existing node from the tree and retry.";
    case Case::attemptNotFound: return "No attempt exists for that node iteration.";
    case Case::iterationNotFound: return "Choose a valid iteration and retry.";
    case Case::payloadTooLarge: return "Output exceeds the 100 MB limit. Narrow fields or query via CLI.";
    case Case::unsupportedSandbox: return "This run cannot be rewound in-place. Use historical view-only mode.";
    case Case::vcsError: return "Check repository health, then retry.";
    case Case::workingTreeDirty: return "Resolve working copy conflicts or dirtiness, then retry.";
    case Case::rewindFailed: return "The rewind did not complete cleanly. Retry or inspect server logs.";
    case Case::diffTooLarge: return "Diff exceeds the 50 MB cap. Narrow the task or inspect via CLI.";
    case Case::network: return "Check your network connection and that the Quenlark server is running.";
    case Case::malformedEvent: return "A corrupted event was received. The stream will attempt to resync.";
    case Case::unknown: return std::nullopt;
    case Case::attemptNotFinished: return "Wait for the task attempt to finish before opening Diff.";
    case Case::nodeHasNoOutput: return "Run the task to completion before opening Output.";
    case Case::malformedOutputRow: return "The server returned malformed output data. Retry or inspect server logs.";
    case Case::confirmationRequired: return "Confirm the destructive action before submitting rewind.";
    case Case::busy: return "Wait for the current rewind to finish and retry.";
    case Case::rateLimited: return "Too many rewinds recently. Wait and retry.";
    case Case::backpressureDisconnect: return "The client fell behind. Reconnecting will resume from the latest state.";
    }
    return std::nullopt;
}

bool operator==(const DevToolsClientError &a, const DevToolsClientError &b) {
    if (a.m_case != b.m_case)
        return false;
    // Descriptions are ignored, so two failures with the same code are equal even if worded
    // differently. Without a transport on either side they are equal too; with one on a single
    // side they are not.
    if (a.m_case == DevToolsClientError::Case::network)
        return a.m_transport && b.m_transport ? a.m_transport->code == b.m_transport->code
                                              : a.m_transport.has_value() == b.m_transport.has_value();
    return a.m_text == b.m_text && a.m_number == b.m_number;
}

} // namespace Quenlark
