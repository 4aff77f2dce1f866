#include "workflows/WorkflowFrontend.h"

#include "foundation/KeyedContainer.h"
#include "foundation/UnicodeText.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<WorkflowFrontendManifest, DecodingError> WorkflowFrontendManifest::decode(const nlohmann::json &json,
                                                                                        const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    WorkflowFrontendManifest value;
    QLK_TRY_ASSIGN(value.version, c.decodeInt64("version"));
    QLK_TRY_ASSIGN(value.id, c.decodeString("id"));
    QLK_TRY_ASSIGN(value.name, c.decodeString("name"));
    QLK_TRY_ASSIGN(value.framework, c.decodeStringIfPresent("framework"));
    QLK_TRY_ASSIGN(value.entry, c.decodeString("entry"));
    QLK_TRY_ASSIGN(value.apiBasePath, c.decodeStringIfPresent("apiBasePath"));
    QLK_TRY_ASSIGN(value.defaultPath, c.decodeStringIfPresent("defaultPath"));
    return value;
}

nlohmann::json WorkflowFrontendManifest::encode() const {
    nlohmann::json out{{"version", version}, {"id", id}, {"name", name}, {"entry", entry}};
    if (framework)
        out["framework"] = *framework;
    if (apiBasePath)
        out["apiBasePath"] = *apiBasePath;
    if (defaultPath)
        out["defaultPath"] = *defaultPath;
    return out;
}

std::string WorkflowFrontendManifest::normalizedDefaultPath() const {
    const std::string trimmed(trimmedWhitespaceAndNewlines(defaultPath.value_or("/")));
    if (trimmed.empty())
        return "/";
    return trimmed.starts_with('/') ? trimmed : "/" + trimmed;
}

std::expected<WorkflowFrontendDescriptor, DecodingError> WorkflowFrontendDescriptor::decode(const nlohmann::json &json,
                                                                                            const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    WorkflowFrontendDescriptor value;
    auto manifest = c.nestedContainerIfPresent("manifest");
    if (!manifest)
        return std::unexpected(manifest.error());
    if (!*manifest)
        return std::unexpected(DecodingError::keyNotFound(path, "manifest"));
    auto decodedManifest = WorkflowFrontendManifest::decode((*manifest)->json(), path);
    if (!decodedManifest)
        return std::unexpected(decodedManifest.error());
    value.manifest = std::move(*decodedManifest);
    QLK_TRY_ASSIGN(value.manifestPath, c.decodeString("manifestPath"));
    QLK_TRY_ASSIGN(value.frontendDirectoryPath, c.decodeString("frontendDirectoryPath"));
    QLK_TRY_ASSIGN(value.serverScriptPath, c.decodeStringIfPresent("serverScriptPath"));
    QLK_TRY_ASSIGN(value.entryPath, c.decodeStringIfPresent("entryPath"));
    return value;
}

nlohmann::json WorkflowFrontendDescriptor::encode() const {
    nlohmann::json out{{"manifest", manifest.encode()},
                       {"manifestPath", manifestPath},
                       {"frontendDirectoryPath", frontendDirectoryPath}};
    if (serverScriptPath)
        out["serverScriptPath"] = *serverScriptPath;
    if (entryPath)
        out["entryPath"] = *entryPath;
    return out;
}

std::optional<int> frontendReadyPort(std::string_view line) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_object())
        return std::nullopt;
    const auto type = event.find("type");
    const auto port = event.find("port");
    if (type == event.end() || !type->is_string() || *type != "ready")
        return std::nullopt;
    if (port == event.end() || !port->is_number_integer())
        return std::nullopt;
    const auto number = port->get<std::int64_t>();
    if (number < 1 || number > 65535)
        return std::nullopt;
    return int(number);
}

} // namespace Quenlark
