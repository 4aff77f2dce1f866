/*
 * Derives tmux socket and session names from a key and runs or composes the tmux commands that use
 * them. The derived names depend on the key alone, so the same key leads back to the same session
 * later without anything being stored. The attach, kill and capture functions each locate tmux and
 * trim both names first, and go no further if either step fails. Attaching yields only a command
 * line for a shell, while killing and capturing run tmux directly and wait for it.
 */
#include "terminal/TmuxHelpers.h"

#include "terminal/TerminalCommandLine.h"

#include "foundation/SHA256.h"
#include "foundation/UnicodeText.h"
#include "process/LoginShellEnvironment.h"

#include <QChar>
#include <QList>
#include <QString>

namespace Quenlark {

namespace {

// Sixteen hex digits are the first 8 bytes of the digest, which keeps the name short.
std::string keyHash(const std::string &key) {
    const SHA256Digest digest = SHA256::hash(std::string_view(key));
    return sha256HexString(digest).substr(0, 16);
}

bool keepsAsIs(const QString &piece) {
    // The piece is one lowercased character, but lowercasing can yield several code points, such
    // as a letter followed by a combining mark, so each one is checked and marks are accepted.
    for (const char32_t c : piece.toUcs4())
        if (!(QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'_' || c == U'-'))
            return false;
    return true;
}

std::string trimmedTmuxName(const std::string &text) { return std::string(trimmedWhitespaceAndNewlines(text)); }

// Both names, trimmed; none when either is missing or blank.
std::optional<std::pair<std::string, std::string>> names(const std::optional<std::string> &socketName,
                                                         const std::optional<std::string> &sessionName) {
    if (!socketName || !sessionName)
        return std::nullopt;
    std::string socket = trimmedTmuxName(*socketName), session = trimmedTmuxName(*sessionName);
    if (socket.empty() || session.empty())
        return std::nullopt;
    return std::pair(std::move(socket), std::move(session));
}

std::optional<std::string> findTmux(const std::optional<Environment> &environment) {
    const Environment env = environment ? *environment : childProcessEnvironment(std::nullopt, processEnvironment());
    return resolveExecutablePath("tmux", env, tmuxSearchDirectories());
}

} // namespace

const std::vector<std::string> &tmuxSearchDirectories() {
    static const std::vector<std::string> directories = {"/usr/local/bin", "/usr/bin", "/bin"};
    return directories;
}

std::string tmuxSocketName(const std::string &key) { return "quenlark-" + keyHash(key); }

// Example: "Foo / -Bar_" first becomes "foo--bar_", since the blanks and the slash share one
// hyphen but the literal hyphen is kept as it is. Collapsing gives "foo-bar_", trimming the ends
// "foo-bar", and the result is "qlk-foo-bar".
std::string tmuxSessionName(const std::string &key) {
    QString name;
    for (const char32_t c : QString::fromStdString(key).toUcs4()) {
        const QString piece = QString::fromUcs4(&c, 1).toLower();
        if (keepsAsIs(piece))
            name += piece;
        else if (!name.endsWith(u'-'))
            name += u'-';
    }
    // Runs of replaced characters and of hyphens become one hyphen.
    QString collapsed;
    for (const QChar c : name) {
        if (c == u'-' && collapsed.endsWith(u'-'))
            continue;
        collapsed += c;
    }
    qsizetype from = 0, to = collapsed.size();
    while (from < to && (collapsed[from] == u'-' || collapsed[from] == u'_'))
        ++from;
    while (to > from && (collapsed[to - 1] == u'-' || collapsed[to - 1] == u'_'))
        --to;
    const std::string kept = collapsed.mid(from, to - from).toStdString();
    // A key with nothing usable, such as "///", is reduced to nothing here; the hash still gives
    // different keys different names.
    if (kept.empty())
        return "qlk-" + keyHash(key);
    return "qlk-" + std::string(graphemePrefix(kept, 80).prefix);
}

std::optional<std::string> tmuxAttachCommand(const std::optional<std::string> &socketName,
                                             const std::optional<std::string> &sessionName,
                                             const std::optional<Environment> &environment) {
    const auto tmux = findTmux(environment);
    const auto both = names(socketName, sessionName);
    if (!tmux || !both)
        return std::nullopt;
    // The "=" makes tmux match the session name exactly; without it a name that is merely a prefix
    // of another session's could attach to that one.
    return shellQuoted(*tmux) + " -L " + shellQuoted(both->first) + " attach-session -t " +
           shellQuoted("=" + both->second);
}

void tmuxKillSession(const std::optional<std::string> &socketName, const std::optional<std::string> &sessionName,
                     const std::optional<Environment> &environment) {
    // Resolved once, so that the search for tmux and the tmux process use the same environment.
    const Environment env = environment ? *environment : childProcessEnvironment(std::nullopt, processEnvironment());
    const auto tmux = findTmux(env);
    const auto both = names(socketName, sessionName);
    if (!tmux || !both)
        return;
    // The result is dropped: a session that is already gone is no error to the caller.
    runProcessSync(*tmux, {"-L", both->first, "kill-session", "-t", "=" + both->second}, env);
}

// With lines = 200 the -S argument is "-200", so the capture starts 200 lines back in the
// scrollback and runs through the visible screen. The -p option prints it to standard output,
// which becomes the return value.
std::expected<std::string, TmuxControllerError> tmuxCapturePane(const std::string &socketName,
                                                                const std::string &sessionName, int lines,
                                                                const std::optional<Environment> &environment) {
    const auto tmux = findTmux(environment);
    if (!tmux)
        return std::unexpected(TmuxControllerError::tmuxUnavailable());
    const auto both = names(socketName, sessionName);
    if (!both)
        return std::unexpected(TmuxControllerError::commandFailed("tmux session name is empty."));
    // "=name:" names the session exactly and its current pane.
    const ProcessRunResult result = runProcessSync(
        *tmux,
        {"-L", both->first, "capture-pane", "-p", "-t", "=" + both->second + ":", "-S", "-" + std::to_string(lines)},
        environment);
    if (result.status != 0)
        return std::unexpected(TmuxControllerError::commandFailed(result.stderrText));
    return result.stdoutText;
}

} // namespace Quenlark
