#pragma once
// A workflow's front-end bundle as the gateway describes it: the manifest
// (version, id, name, framework, entry, apiBasePath, defaultPath; exact keys)
// and the bundle's absolute paths. Decoding is strict: a missing required
// key or a value of another JSON type fails.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

struct WorkflowFrontendManifest {
    std::int64_t version = 0;
    std::string id;
    std::string name;
    std::optional<std::string> framework;
    std::string entry;
    std::optional<std::string> apiBasePath;
    std::optional<std::string> defaultPath;

    static std::expected<WorkflowFrontendManifest, DecodingError> decode(const nlohmann::json &json,
                                                                         const CodingPath &path = {});
    nlohmann::json encode() const;

    // The path put after the server's address: "/" for none or blank,
    // otherwise the trimmed text with a leading "/" (nothing else changed).
    std::string normalizedDefaultPath() const;

    friend bool operator==(const WorkflowFrontendManifest &, const WorkflowFrontendManifest &) = default;
};

struct WorkflowFrontendDescriptor {
    WorkflowFrontendManifest manifest;
    std::string manifestPath;
    std::string frontendDirectoryPath;
    std::optional<std::string> serverScriptPath;
    std::optional<std::string> entryPath;

    static std::expected<WorkflowFrontendDescriptor, DecodingError> decode(const nlohmann::json &json,
                                                                           const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const WorkflowFrontendDescriptor &, const WorkflowFrontendDescriptor &) = default;
};

// The port of a front-end server's ready line ({"type":"ready","port":N},
// N from 1 to 65535); none for any other line.
std::optional<int> frontendReadyPort(std::string_view line);

} // namespace Quenlark
