#pragma once
// The file diff one node made: a bundle of per-file patches against a base
// reference.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct NodeDiffPatch {
    enum class Operation { add, modify, remove, rename, unknown };

    std::string path;
    std::optional<std::string> oldPath;
    Operation operation = Operation::unknown;
    std::string diff;
    std::optional<std::string> binaryContent;

    // "old->new" for a rename, else the path.
    std::string id() const;
    bool isBinary() const;

    static std::expected<NodeDiffPatch, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;
    friend bool operator==(const NodeDiffPatch &, const NodeDiffPatch &) = default;
};

struct NodeDiffBundle {
    std::int64_t seq = 0;
    std::string baseRef;
    std::vector<NodeDiffPatch> patches;

    static std::expected<NodeDiffBundle, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;
    friend bool operator==(const NodeDiffBundle &, const NodeDiffBundle &) = default;
};

} // namespace Quenlark
