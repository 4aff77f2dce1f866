#pragma once
// Text from outside (a path handed over by another program, a name on disk)
// as it may be shown to the user: characters that would change what the
// reader sees without being seen themselves are written out as escapes, so a
// name cannot add lines or paragraphs, or turn the rest of the line around.

#include <QString>

namespace Quenlark {

// C0 controls, DEL and C1 controls become "\n", "\r", "\t" or "\xHH"; line and
// paragraph separators and the bidirectional marks, embeddings, overrides and
// isolates (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069)
// become "\u{XXXX}"; a backslash becomes "\\", so every escape reads back
// unambiguously. Everything else is kept as it is.
QString escapedForDisplay(const QString &text);

// Only those bidirectional characters written out the same way ("\u{202E}"),
// for text whose lines, tabs and control pictures are shown as they are (log
// lines): a name in it can no longer turn the rest of the line around.
QString escapedBidiControls(const QString &text);

} // namespace Quenlark
