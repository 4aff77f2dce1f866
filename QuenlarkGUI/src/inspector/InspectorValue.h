#pragma once
// InspectorValue: one engine JSON value handed to the value views, with what
// they show of it measured once (a string's character count and preview, a
// container's count); children() lists the elements or members (members in
// sortedKeys order) as values of their own. It keeps the whole value alive.
//
// InspectorValueChildren: the elements or members of a value as a list
// model (roles "entryLabel", "entryKey", "entryValue": the label, key and
// value of children(), "entryInline": whether the value is a word or a
// number, drawn in the row itself), each row made when a view asks for it,
// so a long list builds what it shows.
//
// ValueExpansion: which value views are open, by place: a place is the chain
// of prop name, indices and member names, so a view keeps its state while its
// place stays, and closing a container forgets the places below it.

#include "foundation/JSONValue.h"
#include "inspector/InspectorValueText.h"

#include <QAbstractListModel>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace Quenlark {

class InspectorValue {
    Q_GADGET
    QML_VALUE_TYPE(inspectorValue)
    // "bool", "number", "string", "array", "object", "null"
    Q_PROPERTY(QString kind READ kind CONSTANT)
    // The word, the number text or the whole string.
    Q_PROPERTY(QString text READ text CONSTANT)
    // Elements, members, or a string's characters.
    Q_PROPERTY(qint64 count READ count CONSTANT)
    Q_PROPERTY(bool isLong READ isLong CONSTANT)
    Q_PROPERTY(QString preview READ preview CONSTANT)
    Q_PROPERTY(QString sizeWarning READ sizeWarning CONSTANT)

public:
    InspectorValue() = default;
    explicit InspectorValue(JSONValue value);
    InspectorValue(std::shared_ptr<const JSONValue> root, const JSONValue *value);

    QString kind() const;
    QString text() const;
    qint64 count() const;
    bool isLong() const { return m_string.isLong; }
    QString preview() const;
    QString sizeWarning() const;
    const JSONValue *value() const { return m_value; }
    const std::shared_ptr<const JSONValue> &root() const { return m_root; }

    // [{label, key, value}] of an array ("0:") or an object ("name:").
    Q_INVOKABLE QVariantList children() const;
    // One entry of children().
    QVariantMap childEntry(const QString &key, const JSONValue *child) const;
    // An object's members in the order of children(); none for other values.
    std::vector<const JSONValue::Object::value_type *> orderedMembers() const;

private:
    std::shared_ptr<const JSONValue> m_root;
    const JSONValue *m_value = nullptr;
    StringValuePresentation m_string;
};

class InspectorValueChildren : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Quenlark::InspectorValue value READ value WRITE setValue NOTIFY valueChanged)

public:
    using QAbstractListModel::QAbstractListModel;
    InspectorValue value() const { return m_value; }
    void setValue(const InspectorValue &value);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    enum Role { LabelRole = Qt::UserRole, KeyRole, ValueRole, InlineRole };

signals:
    void valueChanged();

private:
    const JSONValue *child(std::size_t row, QString *key) const;

    InspectorValue m_value;
    // An object's members in the order children() lists them, found on the
    // first row asked for.
    mutable std::vector<const JSONValue::Object::value_type *> m_members;
    mutable bool m_membersListed = false;
};

class ValueExpansion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Value expansion belongs to a props table or an output")
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    using QObject::QObject;
    int revision() const { return m_revision; }
    Q_INVOKABLE bool isExpanded(const QString &place) const { return m_open.contains(place); }
    // Closing also forgets every place below this one.
    Q_INVOKABLE void setExpanded(const QString &place, bool open);
    // The place of a child: the parent's place and the child's key.
    Q_INVOKABLE static QString childPlace(const QString &place, const QString &key);
    void clear();

signals:
    void revisionChanged();

private:
    QSet<QString> m_open;
    int m_revision = 0;
};

} // namespace Quenlark
