/*
 * Presents a growing vector of messages to a view as a flat list, where the row number is the
 * vector index. append() adds at the end and announces the row, and data() reads one message
 * through the roles that roleNames() publishes.
 */
#include "operator/OperatorMessageList.h"

#include "foundation/SoftAssert.h"

#include <QLocale>

namespace Quenlark {

QString operatorRoleName(OperatorMessageRole role) {
    switch (role) {
    case OperatorMessageRole::user: return QStringLiteral("user");
    case OperatorMessageRole::agent: return QStringLiteral("agent");
    case OperatorMessageRole::system: return QStringLiteral("system");
    }
    return QStringLiteral("system");
}

// The row is announced before the vector grows, as Qt's model contract demands; countChanged
// follows separately because bindings to the count property don't listen to the row signals.
void OperatorMessageList::append(OperatorMessage message) {
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_messages.push_back(std::move(message));
    endInsertRows();
    emit countChanged();
}

// A valid parent is a row, and rows of a flat list have no children.
int OperatorMessageList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant OperatorMessageList::data(const QModelIndex &index, int role) const {
    QL_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid), return {});
    const OperatorMessage &message = m_messages[std::size_t(index.row())];
    switch (role) {
    case RoleName: return operatorRoleName(message.role);
    case LabelRole: return operatorRoleName(message.role).toUpper();
    case TextRole: return message.text;
    case TimeRole: return QLocale().toString(message.timestamp.time(), QLocale::ShortFormat);
    default: return {};
    }
}

QHash<int, QByteArray> OperatorMessageList::roleNames() const {
    return {{RoleName, "role"}, {LabelRole, "label"}, {TextRole, "text"}, {TimeRole, "time"}};
}

} // namespace Quenlark
