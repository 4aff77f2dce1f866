/*
 * Works out what a child process is started with: its arguments, environment, working directory
 * and home. The environment is built in layers, base entries first, then the caller's extras, then
 * two fixed terminal variables, and a later layer replaces an earlier entry of the same key. The
 * home is read from the finished list, so an extra HOME counts.
 */
#include "ChildCommand.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

extern char **environ;

namespace qlt {

namespace {

bool isExecutable(const std::string &path) {
    return !path.empty() && path[0] == '/' && ::access(path.c_str(), X_OK) == 0;
}

std::string passwdField(bool shell) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, hence the fallback size. The entry's
    // strings point into this buffer, so the field is copied out before returning.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result)
        return {};
    const char *field = shell ? result->pw_shell : result->pw_dir;
    return field ? std::string(field) : std::string();
}

void removeVar(std::vector<std::string> &env, const std::string &key) {
    // The equals sign keeps a removal of LINES from also taking a variable such as LINES_MAX.
    const std::string prefix = key + "=";
    std::erase_if(env, [&](const std::string &e) { return e.compare(0, prefix.size(), prefix) == 0; });
}

void setVar(std::vector<std::string> &env, const std::string &key, const std::string &value) {
    removeVar(env, key);
    env.push_back(key + "=" + value);
}

} // namespace

std::string defaultShell() {
    if (std::string shell = passwdField(true); isExecutable(shell))
        return shell;
    if (isExecutable("/bin/bash"))
        return "/bin/bash";
    return "/bin/sh";
}

std::vector<std::string> processEnvironment() {
    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e)
        env.emplace_back(*e);
    return env;
}

ChildSpec buildChildSpec(const std::string *command, const std::string &workingDirectory, const EnvVars &extraEnv,
                         const std::vector<std::string> &baseEnv) {
    ChildSpec spec;
    if (command && !command->empty())
        spec.argv = {"/bin/sh", "-c", *command};
    else
        spec.argv = {defaultShell(), "-l"};
    spec.workingDirectory = workingDirectory;

    spec.env = baseEnv;
    // Sizes come from the pty; stale values from our own environment would lie.
    removeVar(spec.env, "COLUMNS");
    removeVar(spec.env, "LINES");
    for (const auto &[key, value] : extraEnv) {
        // An entry is split at its first equals sign, so a key holding one would set a different
        // variable.
        if (key.empty() || key.find('=') != std::string::npos)
            continue;
        setVar(spec.env, key, value);
    }
    // Set after the extras so that they cannot override these two.
    setVar(spec.env, "TERM", "xterm-256color");
    setVar(spec.env, "COLORTERM", "truecolor");

    for (const std::string &e : spec.env)
        if (e.rfind("HOME=", 0) == 0)
            spec.home = e.substr(5);
    if (spec.home.empty())
        spec.home = passwdField(false);
    if (spec.home.empty())
        spec.home.push_back('/');
    return spec;
}

} // namespace qlt
