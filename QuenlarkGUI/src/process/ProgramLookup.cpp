/*
 * Looks up a bare program name along a given PATH string and remembers what it finds. The search
 * runs with the mutex released, so two threads may search for the same name at once and the later
 * store wins. Misses are not stored, so a program installed later is found; hits are returned
 * without another look at the disk, so a caller that finds one stale must call
 * forgetProgramOnPath.
 */
#include "process/ProgramLookup.h"

#include <map>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Quenlark {

namespace {

std::mutex g_mutex;                                                 // guards g_found
std::map<std::pair<std::string, std::string>, std::string> g_found; // (PATH, program) -> absolute path

std::string search(const std::string &program, std::string_view path) {
    while (!path.empty()) {
        const size_t colon = path.find(':');
        // With no colon left, substr takes the whole rest: "/a:b:/c" tries "/a", skips "b", then
        // tries "/c".
        const std::string_view entry = path.substr(0, colon);
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
        if (entry.empty() || entry.front() != '/')
            continue; // relative entries are never searched
        std::string candidate(entry);
        if (candidate.back() != '/')
            candidate += '/';
        candidate += program;
        // The file type is checked as well because access with X_OK also succeeds for directories
        // that can be entered.
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

std::string findProgramOnPath(const std::string &program, const std::string &path) {
    if (program.empty() || program.find('/') != std::string::npos)
        return {};
    {
        std::lock_guard lock(g_mutex);
        if (auto it = g_found.find({path, program}); it != g_found.end())
            return it->second;
    }
    std::string found = search(program, path);
    if (!found.empty()) {
        std::lock_guard lock(g_mutex);
        g_found.insert_or_assign({path, program}, found);
    }
    return found;
}

void forgetProgramOnPath(const std::string &program, const std::string &path) {
    std::lock_guard lock(g_mutex);
    g_found.erase({path, program});
}

} // namespace Quenlark
