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

AgentCardFields agentCardFields(const QuenlarkAgent &agent) {
    auto yesNo = [](bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); };
    const QString status = QString::fromStdString(agent.status);
    return {QString::fromStdString(agent.name),
            agentStatusSymbol(agent.status),
            agentStatusColorName(agent.status),
            agent.usable ? QStringLiteral("Detected") : QStringLiteral("Not Detected"),
            yesNo(agent.usable),
            !agent.usable,
            {
                {QStringLiteral("Status"), status, false},
                {QStringLiteral("Roles"), agentRolesText(agent.roles), false},
                {QStringLiteral("Command"), QString::fromStdString(agent.command), true},
                {QStringLiteral("Binary"),
                 agent.binaryPath.empty() ? QStringLiteral("-") : QString::fromStdString(agent.binaryPath), true},
                {QStringLiteral("Auth"), yesNo(agent.hasAuth), false},
                {QStringLiteral("API Key"), yesNo(agent.hasAPIKey), false},
            }};
}

QHash<int, QByteArray> AgentCardRow::roleNames() {
    return {{AgentIdRole, "agentId"},
            {NameRole, "name"},
            {StatusSymbolRole, "statusSymbol"},
            {StatusColorRole, "statusColor"},
            {AvailabilityRole, "availability"},
            {UsableRole, "usable"},
            {DimmedRole, "dimmed"},
            {DetailsRole, "details"}};
}

QVariant AgentCardRow::roleData(const AgentCardRow &row, int role) {
    const AgentCardFields &fields = row.fields;
    switch (role) {
    case AgentIdRole: return QString::fromStdString(row.agentId);
    case NameRole: return fields.name;
    case StatusSymbolRole: return fields.statusSymbol;
    case StatusColorRole: return fields.statusColor;
    case AvailabilityRole: return fields.availability;
    case UsableRole: return fields.usable;
    case DimmedRole: return fields.dimmed;
    case DetailsRole: {
        QVariantList details;
        details.reserve(static_cast<qsizetype>(fields.details.size()));
        for (const auto &detail : fields.details)
            details.append(QVariant::fromValue(detail));
        return details;
    }
    }
    return {};
}

} // namespace Quenlark
