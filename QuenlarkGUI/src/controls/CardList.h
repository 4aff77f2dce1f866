#pragma once
// The lists of cards and summary rows several screens draw (the dashboard,
// the version-control dashboard, search): one row with its fields for the
// QML row and whether a divider follows it, the rows built from a list of
// items, their roles, and the stat-card and "At A Glance" maps. Pure
// functions, any thread.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace Quenlark {

// One row of a card list: its fields for the QML row and whether a divider
// follows it.
struct DashboardListRow {
    std::string rowId;
    QVariantMap fields;
    bool divider = false;
    const std::string &id() const { return rowId; }
    friend bool operator==(const DashboardListRow &, const DashboardListRow &) = default;
};

// The roles of a card list's rows.
enum CardListRole { CardListFieldsRole = Qt::UserRole + 1, CardListRowIdRole, CardListDividerRole };

// A stat card or an "At A Glance" line, as maps for QML.
QVariantMap dashboardStatCard(const QString &title, const QString &value, const QString &icon,
                              const QString &colorName);
QVariantMap dashboardMetric(const QString &icon, const QString &title, const QString &detail);

// The first `limit` elements (all when fewer).
inline constexpr std::size_t dashboardHostedRowLimit = 20;
template <typename T> std::vector<T> firstRows(const std::vector<T> &rows, std::size_t limit) {
    return std::vector<T>(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(limit, rows.size())));
}
// A row is followed by a divider unless its id is the id of the list's last row.
std::vector<bool> dashboardDividers(const std::vector<std::string> &ids);

// A card list's rows from its items: each item's id and fields, and a
// divider after every row but the last.
template <typename T, typename Fields>
std::vector<DashboardListRow> dashboardListRows(const std::vector<T> &items, std::string (*idOf)(const T &),
                                                Fields fields) {
    std::vector<std::string> ids;
    for (const auto &item : items)
        ids.push_back(idOf(item));
    const auto dividers = dashboardDividers(ids);
    std::vector<DashboardListRow> rows;
    for (std::size_t i = 0; i < items.size(); ++i)
        rows.push_back({ids[i], fields(items[i]), dividers[i]});
    return rows;
}
// The roles of a card list's rows: fields, rowId and divider.
QVariant dashboardListRowRole(const DashboardListRow &row, int role);
QHash<int, QByteArray> dashboardListRowRoleNames();

} // namespace Quenlark
