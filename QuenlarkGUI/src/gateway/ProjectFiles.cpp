/*
 * Answers project-file calls straight from the disk, mostly as ready JSON text. A handler takes
 * its arguments from the JSON, works out a path and hands over to a helper that reads, writes or
 * walks; project, ticket and source paths go through requireInside first. An empty reply passes
 * the call on, while an error means it was handled and failed. Saves write a locked temporary file
 * and rename it over the target, after sweeping leftovers of earlier saves from the same folder.
 * Nothing is kept in memory between calls.
 */
#include "gateway/ProjectFiles.h"

#include "foundation/GatewayJson.h"
#include "foundation/UnicodeText.h"
#include "foundation/UserFile.h"
#include "gateway/WorkflowFrontendLookup.h"
#include "gateway/WorkflowImportScanner.h"
#include "gateway/WorkspaceContainment.h"
#include "process/WorkspacePaths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Quenlark {

namespace {

// stat follows symbolic links, so a link to a directory counts. A missing path or a failed stat
// gives false.
bool isDirectory(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Takes the errno value as an argument, because later calls may change errno itself before the
// message is built.
std::string fileError(const std::string &action, const std::string &path, int error) {
    return "Could not " + action + " " + path + ": " + std::strerror(error);
}

// Whether `name` is a save temporary: a dot, the saved file's name, ".tmp-"
// and mkostemp's six letters or digits.
bool isSaveTemporary(std::string_view name) {
    // The shortest match has 1 + 1 + 5 + 6 = 13 characters, such as ".a.tmp-x1Y2z3". The length
    // test also keeps the subtractions below from wrapping round.
    constexpr std::string_view marker = ".tmp-";
    if (name.size() < 1 + 1 + marker.size() + 6 || name.front() != '.')
        return false;
    const std::size_t suffix = name.size() - 6;
    if (name.substr(suffix - marker.size(), marker.size()) != marker)
        return false;
    return std::all_of(name.begin() + std::ptrdiff_t(suffix), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the temporaries that saves killed before their rename left in
// `directory`. A save holds a lock on its temporary while it writes, and a
// temporary touched in the last seconds is left alone too (the lock is taken
// just after the file is made), so a save running in another thread or
// process keeps its file.
void removeStaleSaveTemporaries(const std::string &directory) {
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    // A folder that cannot be read just ends the loop: this clean-up is best effort and must not
    // make the save fail.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (!isSaveTemporary(it->path().filename().string()))
            continue;
        // O_NOFOLLOW refuses a symbolic link that has a matching name, and O_NONBLOCK keeps a FIFO
        // from stalling the open. Read access is enough to take a flock.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat info {};
        std::error_code timeError;
        const auto modified = fs::last_write_time(it->path(), timeError);
        // The lock is tried last and without waiting, so a temporary locked by a running save
        // makes the test fail at once and stays. A modification time in the future gives a
        // negative age and counts as recent.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !timeError &&
            now - modified > std::chrono::seconds(10) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

// Source path rule: absolute unchanged, anything else joined to the working
// directory itself. The result must lie inside the workspace.
std::expected<std::string, CallError> sourcePath(const std::string &relativePath, const std::string &cwd) {
    // With /w as working directory, "a.tsx" becomes /w/a.tsx here, whereas resolveProjectPath
    // would give /w/.quenlark/a.tsx.
    const std::string path =
        !relativePath.empty() && relativePath.front() == '/' ? relativePath : joinPathComponents(cwd, relativePath);
    return requireInside(path, cwd);
}

} // namespace

// Works on the text alone and does not check containment, so the path handlers below pass the
// result to requireInside. With /w, "workflows/a.tsx" gives /w/.quenlark/workflows/a.tsx.
std::string resolveProjectPath(const std::string &path, const std::string &workingDirectory) {
    if (!path.empty() && path.front() == '/')
        return path;
    // The slash in the prefix matters: ".quenlarkish/x" does not name the project directory and
    // falls through to the last rule.
    if (path == ".quenlark" || path.starts_with(".quenlark/"))
        return joinPathComponents(workingDirectory, path);
    return joinPathComponents(joinPathComponents(workingDirectory, ".quenlark"), path);
}

// Returns raw bytes with no check of their encoding; answerReadWorkflowSource does that itself. A
// missing file is reported in the system's wording, other failures in the reader's own.
std::expected<std::string, CallError> readWholeFile(const std::string &path, std::int64_t maxBytes) {
    auto bytes = readUserFile(QString::fromStdString(path), maxBytes);
    if (!bytes) {
        if (bytes.error().kind == UserFileError::Kind::missing)
            return std::unexpected(CallError::file(fileError("read", path, bytes.error().error)));
        return std::unexpected(
            CallError::file("Could not read " + path + ": " + bytes.error().description().toStdString()));
    }
    return bytes->toStdString();
}

std::expected<void, CallError> writeFileAtomically(const std::string &path, const std::string &contents) {
    // The temporary has to be in the target's own folder, because rename cannot cross file
    // systems. A bare file name has no parent part, so the current directory stands in.
    std::string directory = deletingLastPathComponent(path);
    if (directory.empty())
        directory = ".";
    std::string temporary = joinPathComponents(directory, "." + lastPathComponent(path) + ".tmp-XXXXXX");
    removeStaleSaveTemporaries(directory);
    // mkostemp replaces the six X in place, so afterwards `temporary` holds the real name that
    // rename and unlink need. O_CLOEXEC keeps the descriptor, and the lock tied to it, out of
    // programs the process starts.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(CallError::file(fileError("write", path, errno)));
    // Held until the rename: a later save's clean-up leaves a locked temporary alone.
    ::flock(fd, LOCK_EX);
    std::size_t written = 0;
    int error = 0;
    // write may take fewer bytes than offered, so the loop goes on from `written`, and a call
    // interrupted by a signal is repeated. Empty contents skip the loop and give an empty file.
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Keep the mode of the file being replaced, else the usual 0644.
    struct stat previous {};
    ::fchmod(fd, ::stat(path.c_str(), &previous) == 0 ? (previous.st_mode & 07777) : 0644);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // a file with missing contents. Each step keeps an earlier error, so the first failure is the
    // one reported.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    // rename swaps the target in one step, so a reader sees either the old file or the new one. A
    // symbolic link at `path` is itself replaced, not the file it leads to.
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return std::unexpected(CallError::file(fileError("write", path, error)));
    }
    return {};
}

std::expected<std::string, CallError> listProjectWorkflows(const std::string &workingDirectory) {
    const std::string projectDirectory = joinPathComponents(workingDirectory, ".quenlark");
    const std::string scanned = joinPathComponents(projectDirectory, "workflows");
    nlohmann::json records = nlohmann::json::array();
    std::error_code error;
    fs::recursive_directory_iterator it(scanned, fs::directory_options::skip_permission_denied, error);
    const fs::recursive_directory_iterator end;
    while (!error && it != end) {
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        // A workflow's front-end bundle ("<name>.frontend") holds its server
        // and pages, not workflows.
        if (name.starts_with(".") || (name.ends_with(".frontend") && it->is_directory(kindError))) {
            // Keeps the walk out of a hidden directory or a front-end bundle. The flag holds for
            // the current entry alone, since the next increment sets it back.
            it.disable_recursion_pending();
        } else {
            // Lower-cased so that "Build.TSX" is listed as well.
            const std::string extension = lowercased(it->path().extension().string());
            if (extension == ".ts" || extension == ".tsx" || extension == ".js" || extension == ".jsx") {
                const std::string path = it->path().string();
                const std::string base = deletingPathExtension(name);
                // With /w as working directory, /w/.quenlark/workflows/a.tsx is listed as
                // ".quenlark/workflows/a.tsx" with the id "a". sourcePath and resolveProjectPath
                // both turn that relative path back into the same file.
                const std::string prefix = projectDirectory + "/";
                const std::string relative =
                    path.starts_with(prefix) ? ".quenlark/" + path.substr(prefix.size()) : path;
                records.push_back({{"id", base}, {"name", base}, {"relativePath", relative}, {"status", "active"}});
            }
        }
        it.increment(error);
    }
    return writeJson(nlohmann::json{{"workflows", records}});
}

std::expected<std::string, CallError> listProjectFiles(const std::string &workingDirectory, std::size_t limit) {
    nlohmann::json files = nlohmann::json::array();
    // One allowance for the whole walk, not per folder: a limit of 5000 allows 100000 entries.
    std::size_t budget = std::max<std::size_t>(limit, 1) * 20;
    // Directories still to read, as relative paths; the back is read next.
    std::vector<std::string> pending{""};
    // The walk ends when no folder is left, when enough files are found or when the budget is
    // spent. In the last two cases the listing may be partial, and the reply does not say so.
    while (!pending.empty() && files.size() < limit && budget > 0) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator it(relative.empty() ? fs::path(workingDirectory) : fs::path(workingDirectory) / relative,
                                  fs::directory_options::skip_permission_denied, error);
        // A folder that cannot be opened is skipped and the others are still read.
        if (error)
            continue;
        std::vector<std::pair<std::string, bool>> entries; // name, is a directory
        for (const fs::directory_iterator end; !error && it != end && budget > 0; it.increment(error)) {
            // Charged before the filters, so hidden and skipped entries use up the budget too.
            --budget;
            const std::string name = it->path().filename().string();
            // `.quenlark` passes only at the top level; deeper down it is hidden like other dot
            // entries.
            if ((name.starts_with(".") && !(relative.empty() && name == ".quenlark")) || name == "node_modules")
                continue;
            std::error_code statusError;
            // Looks at the link itself, so a link to a directory is not taken for a directory and
            // matches neither branch below. A link to a regular file is listed.
            const fs::file_status status = it->symlink_status(statusError);
            if (statusError)
                continue;
            if (fs::is_directory(status))
                entries.emplace_back(name, true);
            else if (fs::is_regular_file(status) ||
                     (fs::is_symlink(status) && fs::is_regular_file(it->path(), statusError)))
                entries.emplace_back(name, false);
        }
        // Directory iteration has no defined order, so sorting makes the listing repeatable. Names
        // compare by byte value, which puts "B" before "a".
        std::sort(entries.begin(), entries.end());
        std::vector<std::string> directories;
        for (const auto &[name, isDirectory] : entries) {
            const std::string path = relative.empty() ? name : relative + "/" + name;
            if (isDirectory)
                directories.push_back(path);
            else if (files.size() < limit)
                files.push_back(path);
        }
        // Pushed in reverse so the first directory by name is read first.
        pending.insert(pending.end(), directories.rbegin(), directories.rend());
    }
    return writeJson(nlohmann::json{{"files", files}});
}

// The rows' handlers: each reads its arguments, and declines (nothing) when a
// required one is missing, so the call is not available without the runtime.

ProjectMethodResult answerHasQuenlarkProject(const LocalClientCallContext &context, const nlohmann::json &args) {
    // A `cwd` argument takes the place of the context's directory. The reply is a bare JSON
    // boolean.
    const std::string directory = argString(args, "cwd").value_or(context.cwd);
    return ProjectReply(isDirectory(joinPathComponents(directory, ".quenlark")) ? "true" : "false");
}

ProjectMethodResult answerInitializeQuenlark(const LocalClientCallContext &context, const nlohmann::json &args) {
    const std::string directory = joinPathComponents(argString(args, "cwd").value_or(context.cwd), ".quenlark");
    std::error_code error;
    fs::create_directories(directory, error);
    // create_directories reports no error for a directory that already exists, so the call can be
    // repeated. The second test makes sure a directory really stands there before success is
    // answered.
    if (error || !isDirectory(directory))
        return std::unexpected(CallError::file("Could not create " + directory + ": " +
                                               (error ? error.message() : std::string("a file of that name exists"))));
    return ProjectReply(R"({"ok":true})");
}

ProjectMethodResult answerLocalQuenlarkFilePath(const LocalClientCallContext &context, const nlohmann::json &args) {
    const auto relativePath = argString(args, "relativePath");
    if (!relativePath)
        return ProjectReply();
    // Resolved under `.quenlark`, unlike the source handlers, which use sourcePath and join to the
    // working directory itself.
    const std::string path = resolveProjectPath(*relativePath, context.cwd);
    if (auto inside = requireInside(path, context.cwd); !inside)
        return std::unexpected(inside.error());
    return ProjectReply(writeJson(nlohmann::json(path)));
}

ProjectMethodResult answerLocalTicketFilePath(const LocalClientCallContext &context, const nlohmann::json &args) {
    const auto ticketId = argString(args, "ticketId");
    if (!ticketId)
        return ProjectReply();
    // The "tickets/" prefix keeps an id that begins with a slash or with ".quenlark/" from being
    // read as an absolute or project path by resolveProjectPath. With /w, "T1" gives
    // /w/.quenlark/tickets/T1.
    const std::string path = resolveProjectPath("tickets/" + *ticketId, context.cwd);
    const std::string ticketsDirectory = joinPathComponents(joinPathComponents(context.cwd, ".quenlark"), "tickets");
    // Measured against the tickets folder and not the workspace, because an id such as
    // "../workflows/a.tsx" would stay in the workspace and still be no ticket. The folder itself
    // is refused too.
    if (auto inside = requireInside(path, ticketsDirectory); !inside || path == ticketsDirectory)
        return std::unexpected(
            QuenlarkError::api("The ticket id " + *ticketId + " names no file inside " + ticketsDirectory));
    return ProjectReply(writeJson(nlohmann::json(path)));
}

ProjectMethodResult answerReadWorkflowSource(const LocalClientCallContext &context, const nlohmann::json &args) {
    const auto relativePath = argString(args, "relativePath");
    if (!relativePath)
        return ProjectReply();
    auto path = sourcePath(*relativePath, context.cwd);
    if (!path)
        return std::unexpected(path.error());
    auto contents = readWholeFile(*path, maxProjectSourceBytes);
    if (!contents)
        return std::unexpected(contents.error());
    // JSON strings must be valid UTF-8, so other bytes are refused before the contents go into the
    // reply.
    if (!isValidUtf8(*contents))
        return std::unexpected(CallError::file("Could not read " + *path + ": the file is not UTF-8 text"));
    return ProjectReply(writeJson(nlohmann::json(*contents)));
}

ProjectMethodResult answerSaveWorkflowSource(const LocalClientCallContext &context, const nlohmann::json &args) {
    const auto relativePath = argString(args, "relativePath");
    const auto source = argString(args, "source");
    if (!relativePath || !source)
        return ProjectReply();
    auto path = sourcePath(*relativePath, context.cwd);
    if (!path)
        return std::unexpected(path.error());
    // Missing parent folders are not created, so saving into a folder that does not exist comes
    // back as a write error.
    if (auto written = writeFileAtomically(*path, *source); !written)
        return std::unexpected(written.error());
    return ProjectReply(R"({"ok":true})");
}

ProjectMethodResult answerParseWorkflowImports(const LocalClientCallContext &, const nlohmann::json &args) {
    const auto source = argString(args, "source");
    if (!source)
        return ProjectReply();
    return ProjectReply(scanWorkflowImports(*source));
}

ProjectMethodResult answerGetWorkflowFrontend(const LocalClientCallContext &context, const nlohmann::json &args) {
    const auto workflowPath = argString(args, "workflowPath");
    if (!workflowPath)
        return ProjectReply();
    auto answer = lookupWorkflowFrontend(context.cwd, *workflowPath);
    if (!answer)
        return std::unexpected(answer.error());
    return ProjectReply(std::move(*answer));
}

// No parsing run takes place: the whole trimmed prompt becomes the single input, and the notes and
// run id stay empty. A missing or blank prompt gives an empty inputs object, and the call is not
// declined.
ProjectMethodResult answerRunQuickLaunchParser(const LocalClientCallContext &, const nlohmann::json &args) {
    const std::string prompt = trimmed(argString(args, "prompt").value_or(""));
    nlohmann::json inputs = nlohmann::json::object();
    if (!prompt.empty())
        inputs["prompt"] = prompt;
    return ProjectReply(writeJson(nlohmann::json{{"inputs", inputs}, {"notes", ""}, {"parseRunId", ""}}));
}

ProjectMethodResult answerListProjectFiles(const LocalClientCallContext &context, const nlohmann::json &args) {
    // Clamped while still signed, because a negative number cast to size_t would become huge: -1
    // becomes 0 and gives an empty list. A missing or non-integer limit means 5000.
    const auto limit = args.contains("limit") && args["limit"].is_number_integer()
                           ? std::size_t(std::clamp<std::int64_t>(args["limit"].get<std::int64_t>(), 0, 100000))
                           : std::size_t(5000);
    auto listing = listProjectFiles(context.cwd, limit);
    if (!listing)
        return std::unexpected(listing.error());
    return ProjectReply(std::move(*listing));
}

ProjectMethodResult answerListWorkflows(const LocalClientCallContext &context, const nlohmann::json &) {
    auto listing = listProjectWorkflows(context.cwd);
    if (!listing)
        return ProjectReply();
    return ProjectReply(std::move(*listing));
}

} // namespace Quenlark
