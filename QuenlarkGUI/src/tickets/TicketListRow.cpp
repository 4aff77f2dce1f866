#include "tickets/TicketListRow.h"

namespace Quenlark {

QHash<int, QByteArray> TicketListRow::roleNames() {
    return {{TicketIdRole, "ticketId"}, {PreviewRole, "preview"}, {SelectedRole, "selected"}};
}

QVariant TicketListRow::roleData(const TicketListRow &row, int role) {
    switch (role) {
    case TicketIdRole: return QString::fromStdString(row.ticketId);
    case PreviewRole: return row.preview;
    case SelectedRole: return row.selected;
    default: return {};
    }
}

} // namespace Quenlark
