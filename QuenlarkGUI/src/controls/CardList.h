#pragma once
// The lists of cards and summary rows several screens draw (the dashboard,
// the version-control dashboard): one row with what its QML row shows and
// whether a divider follows it, the rows built from a list of items, their
// roles, and the stat-card and "At A Glance" maps. Pure functions, any thread.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace Quenlark {

// The roles every card list row has (its id, whether a divider follows it);
// each kind of row numbers the roles of what it shows from
// CardListFirstFieldRole on.
enum CardListRole { CardListRowIdRole = Qt::UserRole + 1, CardListDividerRole, CardListFirstFieldRole };

// The row id and divider roles (invalid for any other role).
QVariant cardListRowRole(const std::string &rowId, bool divider, int role);
// The names of the rowId and divider roles together with a kind's own.
QHash<int, QByteArray> cardListRoleNames(QHash<int, QByteArray> fieldRoleNames);

// One row of a card list: its id, what its QML row shows (`Fields`: a value
// with its own roles, `Fields::roleNames()` and `Fields::roleData()`), and
// whether a divider follows it.
template <typename Fields> struct DashboardListRow {
    std::string rowId;
    Fields fields;
    bool divider = false;
    const std::string &id() const { return rowId; }
    friend bool operator==(const DashboardListRow &, const DashboardListRow &) = default;

    static QHash<int, QByteArray> roleNames() { return cardListRoleNames(Fields::roleNames()); }
    static QVariant roleData(const DashboardListRow &row, int role) {
        return role < CardListFirstFieldRole ? cardListRowRole(row.rowId, row.divider, role)
                                             : Fields::roleData(row.fields, role);
    }
};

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

// A card list's rows from its items: each item's id and what its row shows,
// and a divider after every row but the last.
template <typename T, typename MakeFields>
auto dashboardListRows(const std::vector<T> &items, std::string (*idOf)(const T &), MakeFields makeFields) {
    using Row = DashboardListRow<std::remove_cvref_t<std::invoke_result_t<MakeFields &, const T &>>>;
    std::vector<std::string> ids;
    for (const auto &item : items)
        ids.push_back(idOf(item));
    const auto dividers = dashboardDividers(ids);
    std::vector<Row> rows;
    rows.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        rows.push_back({ids[i], makeFields(items[i]), dividers[i]});
    return rows;
}

} // namespace Quenlark
