#pragma once
// The error of a strict JSON read: what went wrong, where (the coding path of
// keys and list positions leading to the failing value) and a readable text.
// Lenient readers never produce one; strict model decoders return it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// One step of a coding path: an object key, or a list position (intValue set).
struct CodingKey {
    std::string stringValue;
    std::optional<int> intValue;

    static CodingKey key(std::string_view name) { return {std::string(name), std::nullopt}; }
    static CodingKey index(int position) { return {"Index " + std::to_string(position), position}; }
    friend bool operator==(const CodingKey &, const CodingKey &) = default;
};

using CodingPath = std::vector<CodingKey>;

// The path with one more step appended.
CodingPath appendingKey(const CodingPath &path, std::string_view key);
CodingPath appendingIndex(const CodingPath &path, int position);

class DecodingError {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, CodingPath codingPath, std::string debugDescription)
        : m_kind(kind), m_codingPath(std::move(codingPath)), m_debugDescription(std::move(debugDescription)) {}

    // Wrong JSON type at the path; `expected` names the wanted type ("String").
    static DecodingError typeMismatch(CodingPath path, std::string_view expected, std::string_view found);
    // A required value that is JSON null.
    static DecodingError valueNotFound(CodingPath path, std::string_view expected);
    // A required key that is missing; `path` ends with that key.
    static DecodingError keyNotFound(CodingPath path, std::string description = {});
    // A value that is present and typed right but unusable.
    static DecodingError dataCorrupted(CodingPath path, std::string description);

    Kind kind() const { return m_kind; }
    const CodingPath &codingPath() const { return m_codingPath; }
    // The specific text (for key-not-found errors of model decoders, the fixed
    // description such as "Expected run identifier").
    const std::string &debugDescription() const { return m_debugDescription; }
    // Readable one-line text: kind, dotted path and the specific text.
    std::string description() const;
    // The coding path as "a.b[2].c".
    std::string pathText() const;

private:
    Kind m_kind;
    CodingPath m_codingPath;
    std::string m_debugDescription;
};

} // namespace Quenlark
