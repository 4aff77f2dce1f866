#pragma once
// HostedText: the pure rules of the hosted-repository screens. State words
// of issues and landings, the landings' state symbols and colours, the
// sections of a landing's diff, the workflow rows' relative and absolute
// times, the landing's created date and the land confirmation.

#include "foundation/DateFormatters.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct Landing;
struct PelloryRepo;

// "open" for "open"/"opened", "closed" for "closed"/"close" (trimmed, any
// case); any other text trimmed and lower-cased; "" for none.
QString normalizedIssueState(const std::optional<std::string> &state);

// One of "all", "open", "draft", "merged", "closed", "other".
QString normalizedLandingState(const std::optional<std::string> &state);

// A state symbol and the theme colour name it is drawn in.
struct StateSymbol {
    QString symbol;
    QString color;
    friend bool operator==(const StateSymbol &, const StateSymbol &) = default;
};
// By normalised state.
StateSymbol landingStateIcon(const QString &normalizedState);
// By raw state (normalised first).
QString landingStateColor(const std::optional<std::string> &state);
// The review status colour: "approved" green, "changes_requested" red,
// anything else tertiary (exact comparison).
QString reviewStatusColor(const std::string &status);

// One section of a landing's diff.
struct LandingDiffChunk {
    QString id;
    std::optional<QString> title;
    QString diff;
    friend bool operator==(const LandingDiffChunk &, const LandingDiffChunk &) = default;
};
std::optional<LandingDiffChunk> makeDiffChunk(int section, const QString &text);
std::vector<LandingDiffChunk> splitLandingDiff(const QString &text);

// The workflow rows' "just now", "5m ago", …, "-" for none or empty, the
// text itself when it is no ISO-8601 time.
QString relativeTimestamp(const std::optional<std::string> &text, Date now);
// "yyyy-MM-dd HH:mm" in the local zone, "-" for none or empty, the text
// itself when it is no ISO-8601 time.
QString absoluteTimestamp(const std::optional<std::string> &text);
// A landing's created date in medium date and short time style, or the text
// itself when it is no ISO-8601 time.
QString landingDisplayDate(const std::string &text);

// The land confirmation's message for the pending landing (none: the
// generic one).
QString landConfirmationMessage(const std::optional<Landing> &landing);

// An issue body made safe to draw as markdown: outside code, raw HTML tags
// are escaped to text and images become plain links, so nothing is fetched.
QString issueBodyMarkdown(const QString &body);

// The workflows header's repository line; empty without one.
QString repoLabel(const std::optional<PelloryRepo> &repo);
// A workflow path trimmed, "-" when nothing remains.
QString displayPath(const std::string &path);

} // namespace Quenlark
