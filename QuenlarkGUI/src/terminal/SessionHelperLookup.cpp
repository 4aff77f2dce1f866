/*
 * Finds a helper program by trying a fixed order of places and returning the first candidate that
 * passes isTrustedExecutable. The overload taking a variable name gathers the places from the
 * running process and calls the other one, at first without a PATH and then with it. A candidate
 * that fails the check is passed over silently, even one named by the environment variable.
 */
#include "terminal/SessionHelperLookup.h"

#include "process/LoginShellEnvironment.h"

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace Quenlark {

bool isTrustedExecutable(const std::string &path) {
    if (path.empty() || path.front() != '/')
        return false;
    struct stat info {};
    // stat follows symbolic links, so type and mode are those of the link's target.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Mode 0755 passes; 0775 is refused for the group's write bit.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> locateSessionExecutable(const std::string &name, const SessionHelperSearch &search) {
    // Normalising is purely textual: /opt/app/../bin/x becomes /opt/bin/x before the check, and
    // that form is returned.
    const auto trusted = [](const std::filesystem::path &candidate) -> std::optional<std::string> {
        const std::string text = candidate.lexically_normal().string();
        return isTrustedExecutable(text) ? std::optional(text) : std::nullopt;
    };
    if (!search.executableDirectory.empty()) {
        if (auto found = trusted(std::filesystem::path(search.executableDirectory) / name))
            return found;
    }
    if (search.environmentPath && !search.environmentPath->empty()) {
        if (auto found = trusted(*search.environmentPath))
            return found;
    }
    if (!search.executableDirectory.empty()) {
        if (auto found = trusted(std::filesystem::path(search.executableDirectory) / ".." / "bin" / name))
            return found;
    }
    if (search.path) {
        std::string_view rest = *search.path;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string_view directory = rest.substr(0, colon);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            // Empty and relative entries are skipped, as they would depend on the current
            // directory.
            if (directory.empty() || directory.front() != '/')
                continue;
            if (auto found = trusted(std::filesystem::path(directory) / name))
                return found;
        }
    }
    return std::nullopt;
}

std::optional<std::string> locateSessionExecutable(const std::string &name, const std::string &environmentVariable) {
    SessionHelperSearch search;
    // applicationDirPath needs an application object; without one the two places relative to the
    // executable are left out.
    if (QCoreApplication::instance())
        search.executableDirectory = QCoreApplication::applicationDirPath().toStdString();
    if (const char *value = std::getenv(environmentVariable.c_str()))
        search.environmentPath = value;
    if (auto found = locateSessionExecutable(name, search))
        return found;
    // The login shell's PATH costs a shell start the first time: only now.
    const Environment environment = childProcessEnvironment(std::nullopt, processEnvironment());
    if (const auto it = environment.find("PATH"); it != environment.end())
        search.path = it->second;
    return locateSessionExecutable(name, search);
}

} // namespace Quenlark
