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

LandingRowFields landingRowFields(const Landing &landing) {
    return {landingStateSymbol(landing.state), landingStateColorName(landing.state),
            QString::fromStdString(landing.title),
            landing.number ? QStringLiteral("#%1").arg(*landing.number) : QString(),
            landing.state ? upper(*landing.state) : QString()};
}

QHash<int, QByteArray> LandingRowFields::roleNames() {
    return {{IconRole, "icon"},
            {ColorNameRole, "colorName"},
            {TitleRole, "title"},
            {NumberRole, "number"},
            {StateLabelRole, "stateLabel"}};
}

QVariant LandingRowFields::roleData(const LandingRowFields &fields, int role) {
    switch (role) {
    case IconRole: return fields.icon;
    case ColorNameRole: return fields.colorName;
    case TitleRole: return fields.title;
    case NumberRole: return fields.number;
    case StateLabelRole: return fields.stateLabel;
    }
    return {};
}

IssueRowFields issueRowFields(const QuenlarkIssue &issue) {
    const bool hasComments = issue.commentCount && *issue.commentCount > 0;
    return {issueStateSymbol(issue.state), issueStateColorName(issue.state), QString::fromStdString(issue.title),
            issue.number ? QStringLiteral("#%1").arg(*issue.number) : QString(),
            hasComments ? QStringLiteral("%1 comments").arg(*issue.commentCount) : QString()};
}

QHash<int, QByteArray> IssueRowFields::roleNames() {
    return {{IconRole, "icon"},
            {ColorNameRole, "colorName"},
            {TitleRole, "title"},
            {NumberRole, "number"},
            {CommentsRole, "comments"}};
}

QVariant IssueRowFields::roleData(const IssueRowFields &fields, int role) {
    switch (role) {
    case IconRole: return fields.icon;
    case ColorNameRole: return fields.colorName;
    case TitleRole: return fields.title;
    case NumberRole: return fields.number;
    case CommentsRole: return fields.comments;
    }
    return {};
}

} // namespace Quenlark
