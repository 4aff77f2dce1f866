#pragma once
// The identifiers of windows, terminal workspaces, panes and surfaces: four
// distinct value types, each wrapping one UUID. Their text and JSON form is
// the UUID's upper-case 36-character text; any text builds one (a UUID text in
// the strict 36-character form is that UUID, any other text maps through
// stableUUID, so the same text always gives the same identifier). Plain
// values, safe to pass between threads.

#include "workspaces/ShortHandles.h"

#include "foundation/DecodingError.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <nlohmann/json_fwd.hpp>

namespace Quenlark {

// True for exactly 36 characters: hexadecimal digits of either case in groups
// of 8, 4, 4, 4 and 12 joined by hyphens.
bool isStrictUUIDText(QStringView text);
// The UUID derived from a text: SHA-256 of its whole UTF-8 encoding, the first
// 16 bytes with the version-5 and RFC 4122 variant bits set. Total.
QUuid stableUUID(QStringView text);
// The canonical text: 36 characters, upper-case digits.
QString uuidText(const QUuid &uuid);

template <HandleKind Kind> class TypedIdentifier {
public:
    static constexpr HandleKind handleKind = Kind;

    // A new identifier around a random (version 4) UUID.
    TypedIdentifier() : m_uuid(QUuid::createUuid()) {}
    explicit TypedIdentifier(const QUuid &uuid) : m_uuid(uuid) {}

    // The identifier for any text (see the file comment).
    static TypedIdentifier fromString(QStringView text) {
        if (isStrictUUIDText(text))
            return TypedIdentifier(QUuid::fromString(text));
        return TypedIdentifier(stableUUID(text));
    }

    const QUuid &uuid() const { return m_uuid; }
    QString text() const { return uuidText(m_uuid); }

    friend bool operator==(const TypedIdentifier &, const TypedIdentifier &) = default;
    friend size_t qHash(const TypedIdentifier &id, size_t seed = 0) { return qHash(id.m_uuid, seed); }

private:
    QUuid m_uuid;
};

using WindowID = TypedIdentifier<HandleKind::window>;
using WorkspaceID = TypedIdentifier<HandleKind::workspace>;
using PaneID = TypedIdentifier<HandleKind::pane>;
using SurfaceID = TypedIdentifier<HandleKind::surface>;

// JSON: one string holding the text form; decoding fails only on a value
// that is not a string.
nlohmann::json identifierJson(const QUuid &uuid);
std::expected<QUuid, DecodingError> identifierUuidFromJson(const nlohmann::json &value);

template <HandleKind Kind> auto toJson(const TypedIdentifier<Kind> &id) { return identifierJson(id.uuid()); }

template <typename Id> std::expected<Id, DecodingError> identifierFromJson(const nlohmann::json &value) {
    auto uuid = identifierUuidFromJson(value);
    if (!uuid)
        return std::unexpected(uuid.error());
    return Id(*uuid);
}

} // namespace Quenlark

template <Quenlark::HandleKind Kind> struct std::hash<Quenlark::TypedIdentifier<Kind>> {
    size_t operator()(const Quenlark::TypedIdentifier<Kind> &id) const noexcept { return qHash(id); }
};
