#include "controls/SummaryRowFields.h"

namespace Quenlark {

namespace {

QString lowered(const std::optional<std::string> &text) {
    return text ? QString::fromStdString(*text).toLower() : QString();
}

QString upper(const std::string &text) { return QString::fromStdString(text).toUpper(); }

} // namespace

QString landingStateSymbol(const std::optional<std::string> &state) {
    const QString s = lowered(state);
    if (s == u"open" || s == u"ready")
        return QStringLiteral("arrow.up");
    if (s == u"draft")
        return QStringLiteral("circle.dashed");
    if (s == u"merged" || s == u"landed")
        return QStringLiteral("checkmark");
    return QStringLiteral("circle");
}

QString landingStateColorName(const std::optional<std::string> &state) {
    const QString s = lowered(state);
    if (s == u"open" || s == u"ready")
        return QStringLiteral("accent");
    if (s == u"draft")
        return QStringLiteral("warning");
    if (s == u"merged" || s == u"landed")
        return QStringLiteral("success");
    return QStringLiteral("textTertiary");
}

QString issueStateSymbol(const std::optional<std::string> &state) {
    return lowered(state) == u"open" ? QStringLiteral("circle") : QStringLiteral("checkmark.circle.fill");
}

QString issueStateColorName(const std::optional<std::string> &state) {
    return lowered(state) == u"open" ? QStringLiteral("success") : QStringLiteral("textTertiary");
}

// id, icon, color, title, number ("#7" or empty), state (capitals or empty).
QVariantMap landingRowFields(const Landing &landing) {
    return {{QStringLiteral("id"), QString::fromStdString(landing.id)},
            {QStringLiteral("icon"), landingStateSymbol(landing.state)},
            {QStringLiteral("color"), landingStateColorName(landing.state)},
            {QStringLiteral("title"), QString::fromStdString(landing.title)},
            {QStringLiteral("number"), landing.number ? QStringLiteral("#%1").arg(*landing.number) : QString()},
            {QStringLiteral("state"), landing.state ? upper(*landing.state) : QString()}};
}

// id, icon, color, title, number, comments ("3 comments" or empty).
QVariantMap issueRowFields(const QuenlarkIssue &issue) {
    const bool hasComments = issue.commentCount && *issue.commentCount > 0;
    return {
        {QStringLiteral("id"), QString::fromStdString(issue.id)},
        {QStringLiteral("icon"), issueStateSymbol(issue.state)},
        {QStringLiteral("color"), issueStateColorName(issue.state)},
        {QStringLiteral("title"), QString::fromStdString(issue.title)},
        {QStringLiteral("number"), issue.number ? QStringLiteral("#%1").arg(*issue.number) : QString()},
        {QStringLiteral("comments"), hasComments ? QStringLiteral("%1 comments").arg(*issue.commentCount) : QString()}};
}

} // namespace Quenlark
