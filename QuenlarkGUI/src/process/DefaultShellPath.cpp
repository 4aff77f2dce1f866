/*
 * Settles which shell to use and which shells to offer. Candidates come in one fixed order: the
 * configured path, the login shell, SHELL from the given environment, then the built-in list.
 * resolveDefaultShellPath stops at the first usable one, while availableShellChoices keeps each
 * usable one in that same order; both leave the usability test to the caller. The stored setting
 * is read separately, through QSettings or a replaceable reader that a mutex guards.
 */
#include "process/DefaultShellPath.h"

#include "foundation/GatewayJson.h"

#include <QCoreApplication>
#include <QSettings>

#include <mutex>
#include <set>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quenlark {

namespace {

// An empty HOME counts as unset, so the result is never an empty string; the password database is
// asked only then.
std::optional<std::string> homeDirectoryPath() {
    if (const char *home = ::getenv("HOME"); home && *home)
        return std::string(home);
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::string(entry->pw_dir);
    return std::nullopt;
}

// Trimmed, "~" expanded; absent when blank.
std::optional<std::string> normalizedCandidate(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    std::string path = trimmed(*text);
    if (path.empty())
        return std::nullopt;
    // Only "~" alone or "~/..." expands: with HOME=/home/u, "~/bin/fish" becomes
    // "/home/u/bin/fish". A form like "~name/sh", or any "~" when no home is found, stays as
    // written and later fails the callers' leading-slash test.
    if (path.front() == '~' && (path.size() == 1 || path[1] == '/')) {
        if (auto home = homeDirectoryPath())
            path = *home + path.substr(1);
    }
    return path;
}

// The order of the pushes is the priority. Absent entries stay in the list as nullopt, so callers
// must skip them.
std::vector<std::optional<std::string>> candidateList(const std::optional<std::string> &configuredPath,
                                                      const Environment &environment,
                                                      const std::optional<std::string> &loginShell) {
    std::vector<std::optional<std::string>> list;
    list.push_back(normalizedCandidate(configuredPath));
    list.push_back(normalizedCandidate(loginShell));
    const auto shell = environment.find("SHELL");
    list.push_back(shell == environment.end() ? std::nullopt : normalizedCandidate(shell->second));
    for (const auto &path : builtInShellCandidates())
        list.emplace_back(path);
    return list;
}

std::mutex readerMutex;
std::function<std::optional<std::string>()> readerOverride;

} // namespace

const std::vector<std::string> &builtInShellCandidates() {
    static const std::vector<std::string> candidates = {
        "/bin/bash", "/bin/sh", "/bin/zsh", "/usr/bin/fish", "/usr/local/bin/fish", "/usr/bin/nu", "/usr/local/bin/nu"};
    return candidates;
}

// stat follows symbolic links, so a link to a shell passes; the regular-file test turns away
// directories, whose execute bit only means they can be searched.
bool isExecutableFile(const std::string &path) {
    if (path.empty() || path.front() != '/')
        return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> resolveDefaultShellPath(const std::optional<std::string> &configuredPath,
                                                   const Environment &environment,
                                                   const std::optional<std::string> &loginShell,
                                                   const std::function<bool(const std::string &)> &isUsable) {
    std::set<std::string> tried;
    for (const auto &candidate : candidateList(configuredPath, environment, loginShell)) {
        // insert reports false for a path already tried, so isUsable runs at most once per
        // distinct path. front() below is valid because no candidate present in the list is empty.
        if (!candidate || !tried.insert(*candidate).second)
            continue;
        if (candidate->front() == '/' && isUsable(*candidate))
            return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> availableShellChoices(const std::optional<std::string> &configuredPath,
                                               const Environment &environment,
                                               const std::optional<std::string> &loginShell,
                                               const std::function<bool(const std::string &)> &isUsable) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto &candidate : candidateList(configuredPath, environment, loginShell)) {
        if (!candidate || candidate->front() != '/' || seen.contains(*candidate) || !isUsable(*candidate))
            continue;
        seen.insert(*candidate);
        kept.push_back(*candidate);
    }
    return kept;
}

std::string shellDisplayLabel(const std::string &path, const std::optional<std::string> &homeDirectory) {
    std::string name = path;
    std::string stripped = path;
    // "/usr/bin/fish/" is named "fish"; the size check keeps "/" from shrinking to nothing.
    while (stripped.size() > 1 && stripped.back() == '/')
        stripped.pop_back();
    if (stripped != "/") {
        const auto slash = stripped.rfind('/');
        name = slash == std::string::npos ? stripped : stripped.substr(slash + 1);
    }
    if (name.empty())
        name = path;
    std::string abbreviated = path;
    // The match must end at a slash: with home "/home/u", "/home/u/bin/fish" gives "fish
    // (~/bin/fish)", but "/home/user/sh" stays whole. Testing equality first keeps the index
    // within the path.
    const auto home = homeDirectory ? homeDirectory : homeDirectoryPath();
    if (home && !home->empty() && *home != "/" &&
        (path == *home || (path.starts_with(*home) && path[home->size()] == '/')))
        abbreviated = "~" + path.substr(home->size());
    return name + " (" + abbreviated + ")";
}

std::optional<std::string> storedDefaultShellPath() {
    {
        // The reader runs with the lock held, so it must not call back into this function or the
        // setter: the mutex is not recursive. Its answer is final, even when absent.
        std::lock_guard lock(readerMutex);
        if (readerOverride)
            return readerOverride();
    }
    // A default-constructed QSettings takes its organization and application names from the
    // application object.
    if (!QCoreApplication::instance())
        return std::nullopt;
    const QVariant value = QSettings().value(QStringLiteral("settings.defaultShellPath"));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString().toStdString();
}

// An empty function brings back reading from QSettings.
void setStoredDefaultShellPathReader(std::function<std::optional<std::string>()> reader) {
    std::lock_guard lock(readerMutex);
    readerOverride = std::move(reader);
}

} // namespace Quenlark
