/*
 * Builds the command line a new terminal runs and finds the shell and environment that go with it.
 * The command line is text for a shell to parse, so a path placed in it is quoted first, while a
 * given command is already shell text and passes unchanged.
 */
#include "terminal/TerminalCommandLine.h"

#include "process/LoginShellEnvironment.h"

#include <mutex>

namespace Quenlark {

std::string shellQuoted(const std::string &word) {
    // Inside single quotes only the quote itself is special, so each one closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string shellWord(const std::string &word) {
    // Without the quotes an empty word would vanish from the command line.
    if (word.empty())
        return "''";
    for (const char c : word) {
        // The tilde is not in the list, so ~/a is quoted and the shell does not expand it.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("-_./:=@%+,").find(c) != std::string_view::npos;
        if (!plain)
            return shellQuoted(word);
    }
    return word;
}

std::optional<std::string> terminalCommandLine(const std::optional<QString> &command,
                                               const std::optional<std::string> &shell) {
    if (command && !command->trimmed().isEmpty())
        return command->toStdString();
    if (!shell)
        return std::nullopt;
    return shellQuoted(*shell) + " -l";
}

std::optional<std::string> terminalDefaultShell() {
    return resolveDefaultShellPath(storedDefaultShellPath(), processEnvironment(), passwdLoginShell());
}

Environment terminalChildEnvironment() {
    // Read anew at every start: the login-shell capture behind it is cached
    // per shell and environment, so only a change costs a capture.
    return childProcessEnvironment(terminalDefaultShell(), processEnvironment());
}

} // namespace Quenlark
