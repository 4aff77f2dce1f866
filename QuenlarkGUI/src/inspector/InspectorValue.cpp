/*
 * Turns a JSON tree into what the value views read. An InspectorValue pairs shared ownership of
 * the whole tree with a raw pointer to one node in it, so children are handed out without copying
 * JSON. InspectorValueChildren serves the same entries as list rows, built in data() on request,
 * and takes the row order of objects from orderedMembers(). ValueExpansion keeps the open places
 * apart from the values and raises a revision on a change, so that bindings can ask again.
 */
#include "inspector/InspectorValue.h"

#include "foundation/LenientJSON.h"
#include "foundation/QtText.h"

#include <algorithm>

namespace Quenlark {

namespace {

// Separates the keys of a place; no prop name or member key is split by it
// wrongly, since the key is appended whole after it.
constexpr QChar placeSeparator(0x1F);

bool isAscii(const std::string &text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// The tree moves into shared storage first; the null second argument makes the other constructor
// point at its root.
InspectorValue::InspectorValue(JSONValue value)
    : InspectorValue(std::make_shared<const JSONValue>(std::move(value)), nullptr) {}

// A non-null value must point into the tree that root owns, since root is all that is kept alive.
// The fallback reads m_root because the parameter has been moved from by then; this relies on
// m_root being declared before m_value.
InspectorValue::InspectorValue(std::shared_ptr<const JSONValue> root, const JSONValue *value)
    : m_root(std::move(root)), m_value(value ? value : m_root.get()) {
    // The preview in m_string is a view, not a copy, so it needs the tree alive; copies of this
    // object share m_root and so keep it valid.
    if (m_value)
        if (const std::string *text = m_value->asString())
            m_string = presentStringValue(*text);
}

QString InspectorValue::kind() const {
    if (!m_value)
        return QStringLiteral("null");
    switch (m_value->kind()) {
    case JSONValue::Kind::Bool: return QStringLiteral("bool");
    case JSONValue::Kind::Number: return QStringLiteral("number");
    case JSONValue::Kind::String: return QStringLiteral("string");
    case JSONValue::Kind::Array: return QStringLiteral("array");
    case JSONValue::Kind::Object: return QStringLiteral("object");
    case JSONValue::Kind::Null: return QStringLiteral("null");
    }
    return QStringLiteral("null");
}

QString InspectorValue::text() const {
    if (!m_value)
        return QStringLiteral("null");
    switch (m_value->kind()) {
    case JSONValue::Kind::Bool: return *m_value->asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case JSONValue::Kind::Number: return qs(inspectorNumberText(*m_value->asNumber()));
    case JSONValue::Kind::String: return qs(*m_value->asString());
    case JSONValue::Kind::Null: return QStringLiteral("null");
    case JSONValue::Kind::Array:
    case JSONValue::Kind::Object: return {};
    }
    return {};
}

qint64 InspectorValue::count() const {
    if (!m_value)
        return 0;
    if (const auto *array = m_value->asArray())
        return static_cast<qint64>(array->size());
    if (const auto *object = m_value->asObject())
        return static_cast<qint64>(object->size());
    // A string gives the count measured in the constructor; numbers, booleans and null give 0, the
    // default of m_string.
    return static_cast<qint64>(m_string.characterCount);
}

QString InspectorValue::preview() const { return qs(m_string.preview); }

QString InspectorValue::sizeWarning() const { return m_string.sizeWarning ? qs(*m_string.sizeWarning) : QString(); }

// The child shares this value's root, so an entry stays usable after the parent value is gone.
QVariantMap InspectorValue::childEntry(const QString &key, const JSONValue *child) const {
    return QVariantMap{{QStringLiteral("label"), key + u':'},
                       {QStringLiteral("key"), key},
                       {QStringLiteral("value"), QVariant::fromValue(InspectorValue(m_root, child))}};
}

// The returned pointers refer into the object's own map, so they hold only as long as the tree
// does.
std::vector<const JSONValue::Object::value_type *> InspectorValue::orderedMembers() const {
    std::vector<const JSONValue::Object::value_type *> members;
    const auto *object = m_value ? m_value->asObject() : nullptr;
    if (!object)
        return members;
    members.reserve(object->size());
    // ASCII keys are in their canonical form already, and the map's byte
    // order is their code point order: no sort needed.
    if (std::all_of(object->begin(), object->end(), [](const auto &entry) { return isAscii(entry.first); })) {
        for (const auto &entry : *object)
            members.push_back(&entry);
        return members;
    }
    // One key outside ASCII sends the whole object through sortedKeys(). Each name is looked up
    // again and skipped when the map has no such key, so the list can come out shorter than the
    // object.
    for (const std::string &name : sortedKeys(*object))
        if (const auto member = object->find(name); member != object->end())
            members.push_back(&*member);
    return members;
}

QVariantList InspectorValue::children() const {
    QVariantList out;
    if (!m_value)
        return out;
    if (const auto *array = m_value->asArray()) {
        out.reserve(static_cast<qsizetype>(array->size()));
        for (std::size_t i = 0; i < array->size(); ++i)
            out.push_back(childEntry(QString::number(i), &(*array)[i]));
    } else if (m_value->asObject()) {
        const auto members = orderedMembers();
        out.reserve(static_cast<qsizetype>(members.size()));
        for (const auto *member : members)
            out.push_back(childEntry(qs(member->first), &member->second));
    }
    return out;
}

// The member list points into the old tree, which may be freed as soon as m_value is replaced. It
// is therefore dropped before endResetModel(), after which views ask for rows again.
void InspectorValueChildren::setValue(const InspectorValue &value) {
    beginResetModel();
    m_value = value;
    m_members.clear();
    m_membersListed = false;
    endResetModel();
    emit valueChanged();
}

int InspectorValueChildren::rowCount(const QModelIndex &parent) const {
    const JSONValue *value = m_value.value();
    if (parent.isValid() || !value)
        return 0;
    if (const auto *array = value->asArray())
        return static_cast<int>(array->size());
    // Counted from the map itself, so asking for the size does not set off the ordering of the
    // members.
    if (const auto *object = value->asObject())
        return static_cast<int>(object->size());
    return 0;
}

// Needs a container in m_value and a row below rowCount(): the array branch indexes without a
// check of its own. data() tests both before calling.
const JSONValue *InspectorValueChildren::child(std::size_t row, QString *key) const {
    const JSONValue *value = m_value.value();
    if (const auto *array = value->asArray()) {
        *key = QString::number(row);
        return &(*array)[row];
    }
    // The order is worked out once per value and kept, since doing it for each row would go
    // through all members every time; setValue() clears the flag.
    if (!m_membersListed) {
        m_members = m_value.orderedMembers();
        m_membersListed = true;
    }
    // rowCount() uses the map's size while orderedMembers() may list fewer, so a last row can be
    // without an entry; data() then returns an empty variant.
    if (row >= m_members.size())
        return nullptr;
    *key = qs(m_members[row]->first);
    return &m_members[row]->second;
}

QVariant InspectorValueChildren::data(const QModelIndex &index, int role) const {
    const JSONValue *value = m_value.value();
    // The range test relies on the roles being consecutive from LabelRole to InlineRole.
    // rowCount() is 0 for a value that is no container, so such a value never reaches child().
    if (role < LabelRole || role > InlineRole || !value || !index.isValid() || index.row() >= rowCount())
        return {};
    QString key;
    const JSONValue *entry = child(static_cast<std::size_t>(index.row()), &key);
    if (!entry)
        return {};
    switch (role) {
    case LabelRole: return QString(key + u':');
    case KeyRole: return key;
    case ValueRole: return QVariant::fromValue(InspectorValue(m_value.root(), entry));
    // Strings give false here however short they are, as do arrays and objects.
    case InlineRole: {
        const auto kind = entry->kind();
        return kind == JSONValue::Kind::Number || kind == JSONValue::Kind::Bool || kind == JSONValue::Kind::Null;
    }
    }
    return {};
}

QHash<int, QByteArray> InspectorValueChildren::roleNames() const {
    return {{LabelRole, "entryLabel"}, {KeyRole, "entryKey"}, {ValueRole, "entryValue"}, {InlineRole, "entryInline"}};
}

// The revision moves only on a real change; opening an open place or closing a closed one returns
// early without a signal.
void ValueExpansion::setExpanded(const QString &place, bool open) {
    if (open) {
        if (m_open.contains(place))
            return;
        m_open.insert(place);
    } else {
        if (!m_open.remove(place))
            return;
        // The separator belongs to the prefix so that siblings with a similar name survive:
        // closing "a" drops "a", separator, "0", but keeps "ab".
        const QString below = place + placeSeparator;
        m_open.removeIf([&](const QString &other) { return other.startsWith(below); });
    }
    ++m_revision;
    emit revisionChanged();
}

// setExpanded() finds the places below a container by this exact form, so a place joined in
// another way would stay open when its container closes.
QString ValueExpansion::childPlace(const QString &place, const QString &key) { return place + placeSeparator + key; }

void ValueExpansion::clear() {
    if (m_open.isEmpty())
        return;
    m_open.clear();
    ++m_revision;
    emit revisionChanged();
}

} // namespace Quenlark
