#pragma once
// The operator sidebar's message log as a list model: oldest first, only
// ever appended to. Roles: role ("user", "agent", "system"), label ("USER",
// ...), text and time (the short localized time). Main thread.

#include "operator/OperatorCaptures.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QUuid>

#include <vector>

namespace Quenlark {

struct OperatorMessage {
    QUuid id;
    OperatorMessageRole role = OperatorMessageRole::system;
    QString text;
    QDateTime timestamp;
    bool operator==(const OperatorMessage &) const = default;
};

QString operatorRoleName(OperatorMessageRole role);

class OperatorMessageList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RoleName = Qt::UserRole + 1, LabelRole, TextRole, TimeRole };

    using QAbstractListModel::QAbstractListModel;

    const std::vector<OperatorMessage> &messages() const { return m_messages; }
    int count() const { return int(m_messages.size()); }
    void append(OperatorMessage message);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    std::vector<OperatorMessage> m_messages;
};

} // namespace Quenlark
