#pragma once
// The stand-in's git mode: when the project directory is the top of a git
// work tree, the change, status and bookmark commands answer from that
// repository. Commits are changes (newest first, after the working copy
// "@"), local branches are bookmarks, and the working copy is diffed against
// HEAD. git runs from argument lists, with --end-of-options before every
// revision or name; nothing is pushed or fetched.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gitmode {

// True when the current directory is the top of a git work tree.
bool active();

nlohmann::json listChanges();
nlohmann::json showChange(const std::string &changeID);
// "@" (and no id) is the working copy against HEAD.
std::string diff(const std::string &changeID);
std::string status();
nlohmann::json createBookmark(const std::string &name, const std::string &changeID, bool remote);
void deleteBookmark(const std::string &name);

struct GrepHit {
    std::string path; // from the top of the work tree
    std::int64_t lineNumber = 0;
    std::string text;
};
// The lines of tracked text files holding `query` as a fixed string, in any
// case (`git grep`, the query after -e so it is never read as an option).
std::vector<GrepHit> grep(const std::string &query);

} // namespace gitmode
