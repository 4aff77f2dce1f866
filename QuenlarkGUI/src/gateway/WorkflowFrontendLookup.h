#pragma once
// The front-end of a workflow: the directory "<name>.frontend" beside the
// workflow file with its "manifest.json", an optional "server.ts" and the
// manifest's entry file. Reads files only; starts nothing.

#include "gateway/CallError.h"

#include <expected>
#include <string>

namespace Quenlark {

// The descriptor {"manifest", "manifestPath", "frontendDirectoryPath",
// "serverScriptPath", "entryPath"} as compact JSON, or the JSON literal null
// when the workflow has no manifest. The workflow path and the entry must lie
// inside the workspace.
std::expected<std::string, CallError> lookupWorkflowFrontend(const std::string &workingDirectory,
                                                             const std::string &workflowPath);

} // namespace Quenlark
