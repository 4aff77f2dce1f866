#include "dashboard/AgentsPresentation.h"

#include <QVariantList>

namespace Quenlark {

QString agentStatusSymbol(const std::string &status) {
    if (status == "likely-subscription" || status == "api-key")
        return QStringLiteral("\u25CF");
    if (status == "binary-only")
        return QStringLiteral("\u25D0");
    return QStringLiteral("\u25CB");
}

QString agentStatusColorName(const std::string &status) {
    if (status == "likely-subscription")
        return QStringLiteral("success");
    if (status == "api-key")
        return QStringLiteral("warning");
    if (status == "binary-only")
        return QStringLiteral("textTertiary");
    return QStringLiteral("textSecondary");
}

QString agentRolesText(const std::vector<std::string> &roles) {
    if (roles.empty())
        return QStringLiteral("-");
    QStringList parts;
    for (const auto &role : roles) {
        QString part = QString::fromStdString(role);
        // The first character as a whole (a surrogate pair stays together).
        if (!part.isEmpty()) {
            const qsizetype first = part.at(0).isHighSurrogate() && part.size() > 1 ? 2 : 1;
            part = part.left(first).toUpper() + part.mid(first);
        }
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

QVariantMap agentCardFields(const QuenlarkAgent &agent) {
    auto row = [](const char *label, const QString &value, bool mono) {
        return QVariantMap{{QStringLiteral("label"), QString::fromUtf8(label)},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("mono"), mono}};
    };
    auto yesNo = [](bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); };
    const QString status = QString::fromStdString(agent.status);
    const QVariantList rows{
        row("Status", status, false),
        row("Roles", agentRolesText(agent.roles), false),
        row("Command", QString::fromStdString(agent.command), true),
        row("Binary", agent.binaryPath.empty() ? QStringLiteral("-") : QString::fromStdString(agent.binaryPath), true),
        row("Auth", yesNo(agent.hasAuth), false),
        row("API Key", yesNo(agent.hasAPIKey), false),
    };
    return {
        {QStringLiteral("id"), QString::fromStdString(agent.id)},
        {QStringLiteral("name"), QString::fromStdString(agent.name)},
        {QStringLiteral("statusSymbol"), agentStatusSymbol(agent.status)},
        {QStringLiteral("statusColor"), agentStatusColorName(agent.status)},
        {QStringLiteral("availability"), agent.usable ? QStringLiteral("Detected") : QStringLiteral("Not Detected")},
        {QStringLiteral("usable"), yesNo(agent.usable)},
        {QStringLiteral("dimmed"), !agent.usable},
        {QStringLiteral("rows"), rows}};
}

} // namespace Quenlark
