/*
 * Hashes a workspace snapshot and converts it to and from JSON. Writing and reading mirror each
 * other: surfaces become an array, the layout is delegated to the node codec, and the two optional
 * fields appear only when set. Reading fills a local snapshot field by field and returns at the
 * first error, so a caller gets a complete value or an error and never a partial one.
 */
#include "workspaces/TerminalWorkspaceSnapshot.h"

#include "workspaces/WorkspaceJsonReads.h"

#include "foundation/JSONValue.h"
#include "foundation/KeyedContainer.h"

#include <QHash>

#include <nlohmann/json.hpp>

namespace Quenlark {

using ::qHash;

size_t qHash(const TerminalWorkspaceSnapshot &snapshot, size_t seed) {
    // Each hash seeds the next, so the same surfaces in another order generally hash differently.
    seed = qHash(snapshot.title, seed);
    for (const WorkspaceSurface &surface : snapshot.surfaces)
        seed = qHash(surface, seed);
    seed = qHashMulti(seed, snapshot.surfaces.size(), snapshot.layout, quint8(snapshot.focusedSurfaceId.has_value()));
    if (snapshot.focusedSurfaceId)
        seed = qHash(*snapshot.focusedSurfaceId, seed);
    // Three states stay distinct: absent hashes as -1, false as 0 and true as 1.
    return qHash(snapshot.hasCustomTitle ? int(*snapshot.hasCustomTitle) : -1, seed);
}

nlohmann::json toJson(const TerminalWorkspaceSnapshot &snapshot) {
    nlohmann::json surfaces = nlohmann::json::array();
    for (const WorkspaceSurface &surface : snapshot.surfaces)
        surfaces.push_back(toJson(surface));
    nlohmann::json json = nlohmann::json::object();
    json["title"] = WorkspaceJson::utf8(snapshot.title);
    json["surfaces"] = std::move(surfaces);
    json["layout"] = toJson(snapshot.layout);
    // Leaving the key out, rather than writing null, is how absence is stored; the reader turns a
    // missing key back into an empty optional.
    if (snapshot.focusedSurfaceId)
        json["focusedSurfaceId"] = toJson(*snapshot.focusedSurfaceId);
    if (snapshot.hasCustomTitle)
        json["hasCustomTitle"] = *snapshot.hasCustomTitle;
    return json;
}

std::expected<TerminalWorkspaceSnapshot, DecodingError> terminalWorkspaceSnapshotFromJson(const nlohmann::json &value,
                                                                                          const CodingPath &path) {
    auto c = KeyedContainer::make(value, path);
    if (!c)
        return std::unexpected(c.error());
    TerminalWorkspaceSnapshot snapshot;
    auto title = WorkspaceJson::text(*c, "title");
    if (!title)
        return std::unexpected(title.error());
    snapshot.title = *title;

    const CodingPath surfacesPath = c->pathFor("surfaces");
    auto surfacesArray = c->requiredArray("surfaces");
    if (!surfacesArray)
        return std::unexpected(surfacesArray.error());
    const nlohmann::json *surfaces = *surfacesArray;
    int index = 0;
    for (const nlohmann::json &item : *surfaces) {
        // The index counts from 0 and goes into the coding path, so a failure in the third surface
        // is reported under index 2.
        auto surface = workspaceSurfaceFromJson(item, appendingIndex(surfacesPath, index++));
        if (!surface)
            return std::unexpected(surface.error());
        snapshot.surfaces.append(std::move(*surface));
    }

    const nlohmann::json *layout = c->find("layout");
    if (!layout)
        return std::unexpected(DecodingError::keyNotFound(c->pathFor("layout")));
    auto node = workspaceLayoutNodeFromJson(*layout, c->pathFor("layout"));
    if (!node)
        return std::unexpected(node.error());
    snapshot.layout = std::move(*node);

    auto focused = WorkspaceJson::optionalUuid(*c, "focusedSurfaceId");
    if (!focused)
        return std::unexpected(focused.error());
    // Two layers are tested here: the check above asks whether the read succeeded, this one
    // whether there was an id at all.
    if (*focused)
        snapshot.focusedSurfaceId = SurfaceID(**focused);
    auto custom = c->decodeBoolIfPresent("hasCustomTitle");
    if (!custom)
        return std::unexpected(custom.error());
    // The optional is copied whole, so an absent flag stays different from a stored false.
    snapshot.hasCustomTitle = *custom;
    return snapshot;
}

} // namespace Quenlark
