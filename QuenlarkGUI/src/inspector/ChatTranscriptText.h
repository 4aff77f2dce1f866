#pragma once
// The plain-text forms of a transcript: the whole transcript as it is copied,
// a block's time as the tab shows it, and the row identifier of a block.
// Pure; main thread (the time formatter is the shared one).

#include "models/ChatBlock.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

using ChatTimestampText = std::function<std::optional<std::string>(const ChatBlock &)>;

// "[<time>] <NAME>\n<body>" per block (the name alone without a time), the
// body the privacy text or the decoded content, entries joined by a blank
// line, the whole trimmed.
std::string chatTranscriptText(const std::vector<ChatBlock> &blocks, const ChatTimestampText &timestampText,
                               bool privacyMode);

// The block's time "HH:mm:ss" in the local time zone; none without a time.
std::optional<std::string> logsTimestampText(const ChatBlock &block);

// "logs.block." + the stable id with every character that is not a letter, a
// number, "_", "-" or "." written as "-".
std::string logsRowAccessibilityIdentifier(const ChatBlock &block);

} // namespace Quenlark
