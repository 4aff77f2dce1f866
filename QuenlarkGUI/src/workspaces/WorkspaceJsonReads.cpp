/*
 * Wraps the container reads so that decoders get Qt strings and UUIDs, with errors passed on as
 * values. Optional reads return two layers: the outer one says whether the read succeeded, the
 * inner one whether a value was there.
 */
#include "workspaces/WorkspaceJsonReads.h"

#include <QHash>

#include <nlohmann/json.hpp>

namespace Quenlark::WorkspaceJson {

using ::qHash;

Result<QString> text(const KeyedContainer &c, std::string_view key) {
    auto value = c.decodeString(key);
    if (!value)
        return std::unexpected(value.error());
    return QString::fromStdString(*value);
}

Result<std::optional<QString>> optionalText(const KeyedContainer &c, std::string_view key) {
    auto value = c.decodeStringIfPresent(key);
    if (!value)
        return std::unexpected(value.error());
    if (!*value)
        return std::optional<QString>();
    return std::optional<QString>(QString::fromStdString(**value));
}

namespace {

Result<QUuid> uuidAt(const nlohmann::json &value, const CodingPath &path) {
    // Checked first so that null is reported as a missing value; the identifier decoder would call
    // it a type mismatch.
    if (value.is_null())
        return std::unexpected(DecodingError::valueNotFound(path, "String"));
    auto uuid = identifierUuidFromJson(value);
    // Rebuilds the error with the same kind and description but the caller's path, since the
    // identifier decoder leaves it empty.
    if (!uuid)
        return std::unexpected(DecodingError(uuid.error().kind(), path, uuid.error().debugDescription()));
    return *uuid;
}

} // namespace

Result<QUuid> uuid(const KeyedContainer &c, std::string_view key) {
    const nlohmann::json *value = c.find(key);
    if (!value)
        return std::unexpected(DecodingError::keyNotFound(c.pathFor(key)));
    return uuidAt(*value, c.pathFor(key));
}

Result<std::optional<QUuid>> optionalUuid(const KeyedContainer &c, std::string_view key) {
    // Must come before the dereference of find() below, which needs the key to be present.
    if (c.isAbsentOrNull(key))
        return std::optional<QUuid>();
    auto value = uuidAt(*c.find(key), c.pathFor(key));
    if (!value)
        return std::unexpected(value.error());
    return std::optional<QUuid>(*value);
}

std::string utf8(const QString &text) { return text.toStdString(); }

size_t hashOptional(const std::optional<QString> &text, size_t seed) {
    // Hashing the presence flag first keeps an absent text distinct from an empty one.
    seed = qHash(quint8(text.has_value()), seed);
    return text ? qHash(*text, seed) : seed;
}

} // namespace Quenlark::WorkspaceJson
