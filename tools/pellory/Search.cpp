/*
 * Searches one scope and returns a JSON array of hits. Code is searched through git grep when the
 * current directory is the top of a git work tree, and otherwise by walking the project directory;
 * issues and repository data come from the JSON state passed in. Matching is a case-insensitive
 * substring test: outside git, the query is lowered once at the entry point and each text is
 * lowered as it is compared. The helpers append to one shared array, so hits keep the order in
 * which they are found.
 */
#include "Search.h"

#include "GitMode.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace pellory {

namespace {

// Larger files are left out of the directory walk, even for a file name match; a file of exactly
// this size is still read.
constexpr std::uintmax_t largestSearchedFile = 256 * 1024;

std::string lowered(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The second argument must already be lowered, since a capital left in it could not match. An
// empty query matches every text.
bool contains(const std::string &text, const std::string &loweredQuery) {
    return lowered(text).find(loweredQuery) != std::string::npos;
}

// The stand-ins' own state and database files are not project code.
bool skippedFile(const fs::path &relative) {
    const std::string name = relative.filename().string();
    // rfind with position 0 tests for a prefix without scanning the rest of the name.
    return name.rfind("pellory-standin", 0) == 0 || name.rfind("quenlark-standin", 0) == 0;
}

bool skippedDirectory(const std::string &name) {
    static const std::set<std::string> skipped = {"node_modules", "build", "dist"};
    // Dot directories are skipped except ".quenlark". The size test lets a bare "." through.
    return skipped.contains(name) || (name.size() > 1 && name[0] == '.' && name != ".quenlark");
}

// In git mode the code scope is the repository's tracked files, through git grep.
void searchTrackedCode(const std::string &query, json &hits) {
    // The query goes to git as typed, because git grep ignores case itself. File names are not
    // matched in this mode.
    for (const gitmode::GrepHit &hit : gitmode::grep(query)) {
        const std::string title = fs::path(hit.path).filename().string();
        hits.push_back({{"id", "code:" + hit.path + ":" + std::to_string(hit.lineNumber)},
                        {"title", title},
                        {"filePath", hit.path},
                        {"lineNumber", hit.lineNumber},
                        {"snippetRanges", {{{"content", hit.text}, {"startLine", hit.lineNumber}}}},
                        {"kind", "code"}});
    }
}

// The query must be lowered by the caller. Paths are gathered first and sorted afterwards, because
// directory iteration has no defined order and the hits should not depend on it.
void searchCode(const std::string &query, const fs::path &project, json &hits) {
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code overloads keep file system errors from throwing. When advancing fails, the
    // walk ends and the files gathered so far are still searched.
    for (auto it = fs::recursive_directory_iterator(project, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error)) {
            // This stops the iterator from descending at its next step, so nothing below a skipped
            // directory is visited.
            if (skippedDirectory(it->path().filename().string()))
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(error) && it->file_size(error) <= largestSearchedFile)
            files.push_back(fs::relative(it->path(), project, error));
    }
    std::sort(files.begin(), files.end());
    for (const fs::path &relative : files) {
        if (skippedFile(relative))
            continue;
        std::ifstream in(project / relative, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            // A NUL byte marks the file as binary. Dropping the lines already read leaves it to
            // match by name alone.
            if (line.find('\0') != std::string::npos) {
                lines.clear();
                break;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(std::move(line));
        }
        const std::string path = relative.generic_string();
        bool matchedLine = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!contains(lines[i], query))
                continue;
            matchedLine = true;
            std::string content = lines[i];
            if (i + 1 < lines.size())
                content += "\n" + lines[i + 1];
            const auto number = static_cast<std::int64_t>(i + 1);
            hits.push_back({{"id", "code:" + path + ":" + std::to_string(number)},
                            {"title", relative.filename().string()},
                            {"filePath", path},
                            {"lineNumber", number},
                            {"snippetRanges", {{{"content", content}, {"startLine", number}}}},
                            {"kind", "code"}});
        }
        // The name is tried only when no line matched, so a file with line hits is not listed
        // again. This hit carries no line number.
        if (!matchedLine && contains(relative.filename().string(), query))
            hits.push_back({{"id", "code:" + path},
                            {"title", relative.filename().string()},
                            {"filePath", path},
                            {"description", "File name matches"},
                            {"kind", "code"}});
    }
}

void searchIssues(const std::string &query, const std::optional<std::string> &issueState, const json &state,
                  json &hits) {
    for (const json &issue : state.value("issues", json::array())) {
        const std::string title = issue.value("title", "");
        const std::string body = issue.value("body", "");
        // Without a requested state, issues in any state pass. An issue lacking the field counts
        // as "", so it fails a filter such as "open".
        if (issueState && issue.value("state", "") != *issueState)
            continue;
        if (!contains(title, query) && !contains(body, query))
            continue;
        const std::string number = std::to_string(issue.value("number", 0));
        // Issue 12 titled "Fix parser" gets the id "issue-12" and the title "#12 Fix parser".
        json hit = {{"id", "issue-" + number}, {"title", "#" + number + " " + title}, {"kind", "issue"}};
        if (!body.empty())
            hit["description"] = body;
        hits.push_back(std::move(hit));
    }
}

void searchRepos(const std::string &query, const json &state, json &hits) {
    const json repo = state.value("repo", json::object());
    const std::string fullName = repo.value("full_name", "");
    const std::string description = repo.value("description", "");
    // The state holds a single repository, so there is at most one hit, and none when its full
    // name is missing.
    if (fullName.empty() || (!contains(fullName, query) && !contains(description, query)))
        return;
    hits.push_back({{"id", "repo-" + std::to_string(repo.value("id", 0))},
                    {"title", fullName},
                    {"description", description},
                    {"kind", "repo"}});
}

} // namespace

json searchResults(const std::string &scope, const std::string &query, const std::optional<std::string> &issueState,
                   const json &state, const fs::path &project) {
    json hits = json::array();
    const std::string needle = lowered(query);
    // git gets the original query and works from the current directory, so project is not used
    // there; the other searches get the lowered needle. A scope other than "code" or "issues"
    // falls through to the repository search.
    if (scope == "code" && gitmode::active())
        searchTrackedCode(query, hits);
    else if (scope == "code")
        searchCode(needle, project, hits);
    else if (scope == "issues")
        searchIssues(needle, issueState, state, hits);
    else
        searchRepos(needle, state, hits);
    return hits;
}

} // namespace pellory
