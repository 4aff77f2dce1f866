#pragma once
// The roles of a kind of card list row as QML reads them: the names the
// row's roles have, and those whose value is missing for a given row (a
// name without its case in the kind's roleData reaches a delegate's
// required property as undefined).

#include "controls/CardList.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>

namespace testsupport {

template <typename Fields> struct CardRowRoles {
    using Row = Quenlark::DashboardListRow<Fields>;

    // Every role name of the row: the card list's and the kind's own, each once.
    static QStringList names() {
        QStringList out;
        for (const auto &name : Row::roleNames())
            out << QString::fromLatin1(name);
        out.sort();
        return out;
    }
    // The kind's roles collide with neither rowId nor divider nor each other.
    static bool distinct() {
        const auto all = Row::roleNames();
        QSet<QByteArray> unique(all.begin(), all.end());
        return all.size() == Fields::roleNames().size() + 2 && unique.size() == all.size();
    }
    // The names whose role has no value for a row of these fields.
    static QStringList missing(Fields fields) {
        const Row row{"row-1", std::move(fields), true};
        QStringList out;
        for (const auto &[role, name] : Row::roleNames().asKeyValueRange())
            if (!Row::roleData(row, role).isValid())
                out << QString::fromLatin1(name);
        return out;
    }
};

} // namespace testsupport
