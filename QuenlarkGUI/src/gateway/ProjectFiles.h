#pragma once
// The project-file methods of the local road, answered in process: whether
// the working directory holds a `.quenlark` project, creating it, paths of
// project and ticket files, the workspace's file list, reading and saving
// workflow sources, the local
// quick-launch answer, import scanning, front-end lookup and the local
// workflow catalogue. Keeps no state; runs on the dispatcher's thread.

#include "gateway/CallError.h"
#include "gateway/LocalCallArgs.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

// A reply, nothing (not handled: the dispatcher goes on), or an error.
using ProjectMethodResult = std::expected<std::optional<std::string>, CallError>;
using ProjectReply = std::optional<std::string>;

// The handlers of the project-file rows of the command table, one per method
// of that name. Each declines (nothing) when a required argument is missing.
// "listWorkflows" also declines when the local catalogue cannot be read, so
// the engine's own listing answers.
ProjectMethodResult answerHasQuenlarkProject(const LocalClientCallContext &context, const nlohmann::json &args);
ProjectMethodResult answerInitializeQuenlark(const LocalClientCallContext &context, const nlohmann::json &args);
ProjectMethodResult answerLocalQuenlarkFilePath(const LocalClientCallContext &context, const nlohmann::json &args);
ProjectMethodResult answerLocalTicketFilePath(const LocalClientCallContext &context, const nlohmann::json &args);
ProjectMethodResult answerReadWorkflowSource(const LocalClientCallContext &context, const nlohmann::json &args);
ProjectMethodResult answerSaveWorkflowSource(const LocalClientCallContext &context, const nlohmann::json &args);
ProjectMethodResult answerParseWorkflowImports(const LocalClientCallContext &context, const nlohmann::json &args);
ProjectMethodResult answerGetWorkflowFrontend(const LocalClientCallContext &context, const nlohmann::json &args);
ProjectMethodResult answerRunQuickLaunchParser(const LocalClientCallContext &context, const nlohmann::json &args);
ProjectMethodResult answerListProjectFiles(const LocalClientCallContext &context, const nlohmann::json &args);
ProjectMethodResult answerListWorkflows(const LocalClientCallContext &context, const nlohmann::json &args);

// An absolute path unchanged; ".quenlark" or ".quenlark/..." joined to the
// working directory; anything else joined to the project directory.
std::string resolveProjectPath(const std::string &path, const std::string &workingDirectory);

// {"workflows": [...]} for every .ts/.tsx/.js/.jsx entry below
// .quenlark/workflows, hidden entries skipped.
std::expected<std::string, CallError> listProjectWorkflows(const std::string &workingDirectory);

// {"files": [...]}: the workspace's regular files as paths relative to the
// working directory, at most `limit`: a folder's files, then its folders,
// each in name order. Hidden
// entries are skipped except the `.quenlark` project directory, and so are
// `node_modules` folders and links to directories (a link never leads the
// walk out of the workspace). The walk looks at no more than 20 entries per
// file kept, so a huge tree costs a bounded time.
std::expected<std::string, CallError> listProjectFiles(const std::string &workingDirectory, std::size_t limit);

// Writes the file as a whole through a temporary file (".<name>.tmp-XXXXXX")
// and a rename. Temporaries that killed saves left in the folder are removed
// first.
std::expected<void, CallError> writeFileAtomically(const std::string &path, const std::string &contents);

// The largest workflow source, component or prompt read, and the largest
// front-end manifest.
inline constexpr std::int64_t maxProjectSourceBytes = 16 * 1024 * 1024;
inline constexpr std::int64_t maxProjectManifestBytes = 1024 * 1024;

// The whole file's bytes. Only a regular file of at most `maxBytes` is read;
// a FIFO, device or directory in its place is refused without blocking.
std::expected<std::string, CallError> readWholeFile(const std::string &path, std::int64_t maxBytes);

} // namespace Quenlark
