#pragma once
// Strict reads shared by the decoders of the terminal workspace values: texts
// as QString, identifiers with their coding path, optional reads where an
// absent key and JSON null both give none. Internal to this area's decoders.

#include "workspaces/TypedIdentifier.h"

#include "foundation/KeyedContainer.h"

#include <QString>

#include <expected>
#include <optional>

namespace Quenlark::WorkspaceJson {

template <typename T> using Result = std::expected<T, DecodingError>;

Result<QString> text(const KeyedContainer &c, std::string_view key);
Result<std::optional<QString>> optionalText(const KeyedContainer &c, std::string_view key);
// An identifier under a required key (a non-string value is a type mismatch).
Result<QUuid> uuid(const KeyedContainer &c, std::string_view key);
Result<std::optional<QUuid>> optionalUuid(const KeyedContainer &c, std::string_view key);

std::string utf8(const QString &text);
// Hash of an optional text that tells none apart from the empty text.
size_t hashOptional(const std::optional<QString> &text, size_t seed);

} // namespace Quenlark::WorkspaceJson
