#pragma once
// The noise test of a transcript: with hiding on, a system, stderr or status
// block whose content is blank or whose every non-blank line is the
// diagnostics chatter agent tools write beside their answers (warnings, codex
// errors, timestamped WARN/ERROR lines). Used by the transcript tab and the
// last-log store. Pure; any thread.

#include "models/ChatBlock.h"

#include <QRegularExpression>

#include <optional>
#include <string>

namespace Quenlark {

namespace ChatBlockFilter {

// True when the block is to be hidden. A custom pattern, when usable,
// replaces the default expression (see noiseRegex).
bool isNoise(const ChatBlock &block, bool hideNoise, const std::optional<std::string> &customPattern = std::nullopt);

// The custom pattern compiled case-insensitively; the default expression for
// none, a blank pattern, or one that does not compile (logged on the ui
// logger with its length and the compile error).
QRegularExpression noiseRegex(const std::optional<std::string> &customPattern);

// Compiled once, on first use.
const QRegularExpression &defaultNoiseRegex();

} // namespace ChatBlockFilter

} // namespace Quenlark
