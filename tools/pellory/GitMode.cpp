/*
 * Answers change, diff, bookmark and search requests by running git as a child process in the
 * current directory and parsing what it prints. Commands pass through one runner that captures
 * output and exit status; a wrapper turns a nonzero status into a Failure, while callers for whom
 * the status is itself an answer use the runner directly. No repository data is kept between
 * calls, so each request sees the repository as it is then. The id "@" stands for the working copy
 * and resolves to HEAD where a real commit is needed.
 */
#include "GitMode.h"

#include "StandinSupport.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using nlohmann::json;
using standin::Failure;

namespace gitmode {

namespace {

struct GitResult {
    int status = -1;
    std::string out;
};

// Runs git with `arguments` (no shell), returns its exit status and standard
// output; its standard error goes to ours.
GitResult git(const std::vector<std::string> &arguments) {
    // argv will hold pointers into these strings, so the vector must be complete before they are
    // taken and must outlive the spawn.
    std::vector<std::string> words{"git"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (auto &word : words)
        argv.push_back(word.data());
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps both original pipe ends out of git. The copy that dup2 places on standard
    // output does not inherit the flag, so git can still write there.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw Failure{1, std::string("pipe: ") + std::strerror(errno)};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
    // Our write end has to be closed before reading; while it stays open, read would never report
    // end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawnp returns the error number itself, which is why the message uses it and not
    // errno.
    if (spawned != 0) {
        ::close(pipeFds[0]);
        throw Failure{1, std::string("git failed to launch: ") + std::strerror(spawned)};
    }
    GitResult result;
    char buffer[65536];
    // The output is drained before waiting for the child. In the other order, git would block on a
    // full pipe while we blocked in waitpid.
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            result.out.append(buffer, std::size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A git killed by a signal counts as 128, so it is taken neither for success nor for the
    // status 1 that grep reads as no match.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return result;
}

// For commands whose failure has no meaning of its own. The Failure names just the subcommand, as
// in "git log exited with status 128".
std::string checked(const std::vector<std::string> &arguments) {
    auto result = git(arguments);
    if (result.status != 0)
        throw Failure{1, "git " + arguments.front() + " exited with status " + std::to_string(result.status)};
    return result.out;
}

// Output that ends in the separator gives no empty last entry: "a\nb\n" gives "a" and "b". Empty
// parts in the middle are kept.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    while (!text.empty() && (text.front() == '\n' || text.front() == ' '))
        text.erase(text.begin());
    return text;
}

// False in a repository without commits, where HEAD names a branch that does not exist yet.
// Callers use this to avoid commands that need a commit.
bool hasHead() { return git({"rev-parse", "--verify", "--quiet", "HEAD"}).status == 0; }

// Local branches by the full hash they point at.
std::map<std::string, std::vector<std::string>> branchesByCommit() {
    std::map<std::string, std::vector<std::string>> branches;
    for (const auto &line :
         split(checked({"for-each-ref", "--format=%(objectname)%09%(refname:short)", "refs/heads"}), '\n')) {
        // A line is the full hash, a tab and the short branch name. Several branches on one commit
        // collect under the same key.
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            branches[line.substr(0, tab)].push_back(line.substr(tab + 1));
    }
    return branches;
}

// Fields end in 0x1f and records in 0x1e, so spaces, commas or tabs in names and subjects do not
// split them. changeFromLog reads the fields by position, so the order here and the indexes there
// must change together.
const char *logFormat = "--format=%H%x1f%h%x1f%an%x1f%ae%x1f%aI%x1f%s%x1e";

json changeFromLog(const std::string &record, const std::map<std::string, std::vector<std::string>> &branches) {
    const auto fields = split(trimmed(record), '\x1f');
    if (fields.size() < 6)
        throw Failure{1, "unexpected git log output"};
    // The map is keyed by full hashes, so the lookup needs %H, not the abbreviated %h.
    const auto found = branches.find(fields[0]);
    json change{{"change_id", fields[0]},
                {"commit_id", fields[1]},
                {"author", {{"name", fields[2]}, {"email", fields[3]}}},
                {"timestamp", fields[4]},
                {"is_empty", false},
                {"is_working_copy", false},
                {"bookmarks", found == branches.end() ? std::vector<std::string>{} : found->second}};
    if (!fields[5].empty())
        change["description"] = fields[5];
    return change;
}

json workingCopy() {
    // Porcelain output is empty when there is nothing to report. By default it lists untracked
    // files too, so one new file makes the working copy non-empty.
    const bool clean = trimmed(checked({"status", "--porcelain"})).empty();
    return json{{"change_id", "@"},
                {"description", "Working copy"},
                {"is_empty", clean},
                {"is_working_copy", true},
                {"bookmarks", json::array()}};
}

// A full commit hash for a change id; "@" is HEAD.
std::string commitOf(const std::string &changeID) {
    const std::string revision = changeID == "@" ? "HEAD" : changeID;
    // The ^{commit} suffix follows an annotated tag to its commit and rejects trees and blobs, so
    // callers get the hash of a commit.
    const auto result = git({"rev-parse", "--verify", "--quiet", "--end-of-options", revision + "^{commit}"});
    if (result.status != 0)
        throw Failure{1, "change not found: \"" + changeID + "\""};
    return trimmed(result.out);
}

} // namespace

bool active() {
    const auto result = git({"rev-parse", "--show-toplevel"});
    if (result.status != 0)
        return false;
    // Both paths are resolved so that symbolic links do not make equal directories look different.
    // A subdirectory of the work tree compares unequal and gives false. realpath allocates its
    // result, and free accepts the null it returns on failure.
    char *here = ::realpath(".", nullptr);
    char *top = ::realpath(trimmed(result.out).c_str(), nullptr);
    const bool same = here && top && std::strcmp(here, top) == 0;
    std::free(here);
    std::free(top);
    return same;
}

json listChanges() {
    json changes = json::array({workingCopy()});
    if (!hasHead())
        return changes;
    // Fetched once for the whole list rather than for each commit.
    const auto branches = branchesByCommit();
    // git puts a newline after each record, so the piece after the last 0x1e is only whitespace
    // and is skipped.
    for (const auto &record : split(checked({"log", logFormat, "-n", "50", "--end-of-options", "HEAD", "--"}), '\x1e'))
        if (!trimmed(record).empty())
            changes.push_back(changeFromLog(record, branches));
    return changes;
}

json showChange(const std::string &changeID) {
    if (changeID == "@")
        return workingCopy();
    const std::string commit = commitOf(changeID);
    return changeFromLog(checked({"log", "-1", logFormat, "--end-of-options", commit, "--"}), branchesByCommit());
}

std::string diff(const std::string &changeID) {
    // Before the first commit there is no HEAD to compare with, so the staged content is shown
    // instead. Untracked files appear in neither form.
    if (changeID.empty() || changeID == "@")
        return checked(hasHead() ? std::vector<std::string>{"diff", "-M", "--binary", "HEAD", "--"}
                                 : std::vector<std::string>{"diff", "-M", "--binary", "--cached", "--"});
    // The empty format suppresses the commit header and leaves just the patch.
    return checked({"show", "--format=", "-M", "--binary", "--end-of-options", commitOf(changeID), "--"});
}

std::string status() {
    std::string text = "Working copy : @\n";
    if (hasHead()) {
        const auto head = split(trimmed(checked({"log", "-1", "--format=%h%x1f%s", "HEAD", "--"})), '\x1f');
        // Indexing the temporary map yields an empty list when no branch points at HEAD.
        const auto branches = branchesByCommit()[commitOf("@")];
        std::string names;
        for (const auto &name : branches)
            names += (names.empty() ? "" : " ") + name;
        // With a branch this reads "Parent commit: 1a2b3c4 main | Fix parser"; without one,
        // "Parent commit: 1a2b3c4 Fix parser".
        text += "Parent commit: " + head.at(0) + " " + (names.empty() ? "" : names + " | ") + head.at(1) + "\n";
    }
    const std::string changes = checked({"status", "--short"});
    text += changes.empty() ? "The working copy is clean\n" : "Working copy changes:\n" + changes;
    return text;
}

json createBookmark(const std::string &name, const std::string &changeID, bool remote) {
    // Resolving first means an unknown id fails before a branch is created.
    const std::string commit = commitOf(changeID);
    checked({"branch", "--end-of-options", name, commit});
    // For "@" the hash is reported as the target, because the branch stays on that commit while
    // the working copy moves on. The remote flag is merely echoed back.
    return json{{"name", name},
                {"target_change_id", changeID == "@" ? commit : changeID},
                {"target_commit_id", trimmed(checked({"rev-parse", "--short", commit}))},
                {"is_tracking_remote", remote}};
}

// -D deletes the branch even when it is not merged. git refuses to delete the checked-out branch,
// and that surfaces as a Failure.
void deleteBookmark(const std::string &name) { checked({"branch", "-D", "--end-of-options", name}); }

std::vector<GrepHit> grep(const std::string &query) {
    // -z ends the path and line number with NUL, so a colon in a path cannot confuse the parsing.
    // Status 1 means no match, so git is called directly instead of through checked.
    const auto result = git({"grep", "-n", "-I", "-i", "-z", "--full-name", "--fixed-strings", "-e", query});
    if (result.status == 1)
        return {}; // nothing matched
    if (result.status != 0)
        throw Failure{1, "git grep exited with status " + std::to_string(result.status)};
    // Each hit is "path\0line\0text\n".
    std::vector<GrepHit> hits;
    std::size_t at = 0;
    while (at < result.out.size()) {
        const std::size_t pathEnd = result.out.find('\0', at);
        // For "src/a.cpp", NUL, "12", NUL, "int x;" and a newline, pathEnd and numberEnd are the
        // two NULs. A tail that lacks either one ends the loop.
        const std::size_t numberEnd = pathEnd == std::string::npos ? pathEnd : result.out.find('\0', pathEnd + 1);
        if (numberEnd == std::string::npos)
            break;
        std::size_t lineEnd = result.out.find('\n', numberEnd + 1);
        // A last hit without a newline runs to the end of the output; at then passes the size and
        // the loop stops.
        if (lineEnd == std::string::npos)
            lineEnd = result.out.size();
        GrepHit hit;
        hit.path = result.out.substr(at, pathEnd - at);
        hit.lineNumber = std::stoll(result.out.substr(pathEnd + 1, numberEnd - pathEnd - 1));
        hit.text = result.out.substr(numberEnd + 1, lineEnd - numberEnd - 1);
        if (!hit.text.empty() && hit.text.back() == '\r')
            hit.text.pop_back();
        hits.push_back(std::move(hit));
        at = lineEnd + 1;
    }
    return hits;
}

} // namespace gitmode
