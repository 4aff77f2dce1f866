#pragma once
// The roles of a kind of list row as QML reads them: the names the row's
// roles have, and those whose value is missing for a given row (a name
// without its case in the row's roleData reaches a delegate's required
// property as undefined). RowRoles is for any row with static roleNames()
// and roleData(); CardRowRoles for the kinds of card list row.

#include "controls/CardList.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>

namespace testsupport {

template <typename Row> struct RowRoles {
    // Every role name of the row, sorted.
    static QStringList names() {
        QStringList out;
        for (const auto &name : Row::roleNames())
            out << QString::fromLatin1(name);
        out.sort();
        return out;
    }
    // No two roles share a name.
    static bool distinct() {
        const auto all = Row::roleNames();
        return QSet<QByteArray>(all.begin(), all.end()).size() == all.size();
    }
    // The names whose role has no value for this row.
    static QStringList missing(const Row &row) {
        QStringList out;
        for (const auto &[role, name] : Row::roleNames().asKeyValueRange())
            if (!Row::roleData(row, role).isValid())
                out << QString::fromLatin1(name);
        out.sort();
        return out;
    }
};

template <typename Fields> struct CardRowRoles {
    using Row = Quenlark::DashboardListRow<Fields>;

    // Every role name of the row: the card list's and the kind's own, each once.
    static QStringList names() { return RowRoles<Row>::names(); }
    // The kind's roles collide with neither rowId nor divider nor each other.
    static bool distinct() {
        return Row::roleNames().size() == Fields::roleNames().size() + 2 && RowRoles<Row>::distinct();
    }
    // The names whose role has no value for a row of these fields.
    static QStringList missing(Fields fields) { return RowRoles<Row>::missing(Row{"row-1", std::move(fields), true}); }
};

} // namespace testsupport
