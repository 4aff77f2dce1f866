/*
 * Supplies the maps, divider flags and shared roles from which card lists are shown in QML.
 */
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

// Rows are compared by id, not by position, so ids a, b, a give false, true, false. For an empty
// list the loop never runs and back() is not called.
std::vector<bool> dashboardDividers(const std::vector<std::string> &ids) {
    std::vector<bool> dividers;
    dividers.reserve(ids.size());
    for (const auto &id : ids)
        dividers.push_back(id != ids.back());
    return dividers;
}

QVariant cardListRowRole(const std::string &rowId, bool divider, int role) {
    switch (role) {
    case CardListRowIdRole: return QString::fromStdString(rowId);
    case CardListDividerRole: return divider;
    }
    // Any other role gives an invalid QVariant.
    return {};
}

// Works on its own copy of the map; a name already stored under either shared role is replaced.
QHash<int, QByteArray> cardListRoleNames(QHash<int, QByteArray> fieldRoleNames) {
    fieldRoleNames.insert(CardListRowIdRole, "rowId");
    fieldRoleNames.insert(CardListDividerRole, "divider");
    return fieldRoleNames;
}

} // namespace Quenlark
