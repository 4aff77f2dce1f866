#include "controls/CardList.h"

namespace Quenlark {

QVariantMap dashboardStatCard(const QString &title, const QString &value, const QString &icon,
                              const QString &colorName) {
    return {{QStringLiteral("title"), title},
            {QStringLiteral("value"), value},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("colorName"), colorName}};
}

QVariantMap dashboardMetric(const QString &icon, const QString &title, const QString &detail) {
    return {{QStringLiteral("icon"), icon}, {QStringLiteral("title"), title}, {QStringLiteral("detail"), detail}};
}

std::vector<bool> dashboardDividers(const std::vector<std::string> &ids) {
    std::vector<bool> dividers;
    dividers.reserve(ids.size());
    for (const auto &id : ids)
        dividers.push_back(id != ids.back());
    return dividers;
}

QVariant dashboardListRowRole(const DashboardListRow &row, int role) {
    switch (role) {
    case CardListFieldsRole: return row.fields;
    case CardListRowIdRole: return QString::fromStdString(row.rowId);
    case CardListDividerRole: return row.divider;
    }
    return {};
}

QHash<int, QByteArray> dashboardListRowRoleNames() {
    return {{CardListFieldsRole, "fields"}, {CardListRowIdRole, "rowId"}, {CardListDividerRole, "divider"}};
}

} // namespace Quenlark
