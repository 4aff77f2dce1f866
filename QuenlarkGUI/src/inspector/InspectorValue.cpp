#include "inspector/InspectorValue.h"

#include "foundation/LenientJSON.h"

namespace Quenlark {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Separates the keys of a place; no prop name or member key is split by it
// wrongly, since the key is appended whole after it.
constexpr QChar placeSeparator(0x1F);

} // namespace

InspectorValue::InspectorValue(JSONValue value)
    : InspectorValue(std::make_shared<const JSONValue>(std::move(value)), nullptr) {}

InspectorValue::InspectorValue(std::shared_ptr<const JSONValue> root, const JSONValue *value)
    : m_root(std::move(root)), m_value(value ? value : m_root.get()) {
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
    return static_cast<qint64>(m_string.characterCount);
}

QString InspectorValue::preview() const { return qs(m_string.preview); }

QString InspectorValue::sizeWarning() const { return m_string.sizeWarning ? qs(*m_string.sizeWarning) : QString(); }

QVariantList InspectorValue::children() const {
    QVariantList out;
    if (!m_value)
        return out;
    if (const auto *array = m_value->asArray()) {
        out.reserve(static_cast<qsizetype>(array->size()));
        for (std::size_t i = 0; i < array->size(); ++i) {
            const QString key = QString::number(i);
            out.push_back(
                QVariantMap{{QStringLiteral("label"), key + u':'},
                            {QStringLiteral("key"), key},
                            {QStringLiteral("value"), QVariant::fromValue(InspectorValue(m_root, &(*array)[i]))}});
        }
    } else if (const auto *object = m_value->asObject()) {
        out.reserve(static_cast<qsizetype>(object->size()));
        for (const std::string &name : sortedKeys(*object)) {
            const auto member = object->find(name);
            if (member == object->end())
                continue;
            const QString key = qs(name);
            out.push_back(
                QVariantMap{{QStringLiteral("label"), key + u':'},
                            {QStringLiteral("key"), key},
                            {QStringLiteral("value"), QVariant::fromValue(InspectorValue(m_root, &member->second))}});
        }
    }
    return out;
}

void ValueExpansion::setExpanded(const QString &place, bool open) {
    if (open) {
        if (m_open.contains(place))
            return;
        m_open.insert(place);
    } else {
        if (!m_open.remove(place))
            return;
        const QString below = place + placeSeparator;
        m_open.removeIf([&](const QString &other) { return other.startsWith(below); });
    }
    ++m_revision;
    emit revisionChanged();
}

QString ValueExpansion::childPlace(const QString &place, const QString &key) { return place + placeSeparator + key; }

void ValueExpansion::clear() {
    if (m_open.isEmpty())
        return;
    m_open.clear();
    ++m_revision;
    emit revisionChanged();
}

} // namespace Quenlark
