#pragma once
// One row of the tickets list: the ticket's id, its preview line (made from
// the listed or cached text when the list is built) and whether it is the
// selected one. Pure values, any thread.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <string>

namespace Quenlark {

struct TicketListRow {
    std::string ticketId;
    QString preview;
    bool selected = false;

    const std::string &id() const { return ticketId; }
    friend bool operator==(const TicketListRow &, const TicketListRow &) = default;

    enum Role { TicketIdRole = Qt::UserRole + 1, PreviewRole, SelectedRole };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const TicketListRow &row, int role);
};

} // namespace Quenlark
