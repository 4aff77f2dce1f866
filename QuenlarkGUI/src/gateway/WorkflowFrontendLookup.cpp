/*
 * Finds the front-end directory that belongs to a workflow file and describes it as JSON. The
 * lookup derives each path from the workflow's own path, reads and parses the manifest, then joins
 * the manifest's entry to the front-end directory. The workflow, the manifest and the entry must
 * each pass requireInside before they are read or reported, and the first failure ends the lookup
 * with its error.
 */
#include "gateway/WorkflowFrontendLookup.h"

#include "foundation/GatewayJson.h"
#include "gateway/LocalCallArgs.h"
#include "gateway/ProjectFiles.h"
#include "gateway/WorkspaceContainment.h"
#include "process/WorkspacePaths.h"

#include <sys/stat.h>

namespace Quenlark {

namespace {

// Looks at the name itself without following a link, so a dangling link counts as present.
bool exists(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

std::expected<std::string, CallError> lookupWorkflowFrontend(const std::string &workingDirectory,
                                                             const std::string &workflowPath) {
    const std::string workflow = !workflowPath.empty() && workflowPath.front() == '/'
                                     ? workflowPath
                                     : joinPathComponents(workingDirectory, workflowPath);
    if (auto inside = requireInside(workflow, workingDirectory); !inside)
        return std::unexpected(inside.error());

    const std::string directory = deletingLastPathComponent(workflow);
    // For /w/flows/review.tsx the base is "review", which gives /w/flows/review.frontend.
    const std::string base = deletingPathExtension(lastPathComponent(workflow));
    const std::string frontendDirectory = joinPathComponents(directory, base + ".frontend");
    const std::string manifestPath = joinPathComponents(frontendDirectory, "manifest.json");
    const std::string serverScriptPath = joinPathComponents(frontendDirectory, "server.ts");

    // A workflow without a manifest is a normal answer, not an error, so this comes before the
    // read, which would fail on the absent file.
    if (!exists(manifestPath))
        return std::string("null");
    if (auto inside = requireInside(manifestPath, workingDirectory); !inside)
        return std::unexpected(inside.error());
    auto bytes = readWholeFile(manifestPath, maxProjectManifestBytes);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto manifest = parseJson(*bytes);
    if (!manifest)
        return std::unexpected(CallError::json(manifest.error()));
    if (!manifest->is_object()) // an array or a scalar alike
        return std::unexpected(QuenlarkError::api("Workflow frontend manifest must be a JSON object"));

    // Stays null when the manifest gives no entry or a blank one. A named entry is checked for
    // where it lies, not for whether it exists.
    nlohmann::json entryPath = nullptr;
    if (auto entry = argString(*manifest, "entry")) {
        const std::string trimmedEntry = trimmed(*entry);
        if (!trimmedEntry.empty()) {
            const std::string path = joinPathComponents(frontendDirectory, trimmedEntry);
            if (auto inside = requireInside(path, workingDirectory); !inside)
                return std::unexpected(inside.error());
            entryPath = path;
        }
    }
    nlohmann::json descriptor = {
        {"manifest", *manifest},
        {"manifestPath", manifestPath},
        {"frontendDirectoryPath", frontendDirectory},
        {"serverScriptPath", exists(serverScriptPath) ? nlohmann::json(serverScriptPath) : nlohmann::json(nullptr)},
        {"entryPath", entryPath},
    };
    return writeJson(descriptor);
}

} // namespace Quenlark
