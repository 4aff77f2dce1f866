/*
 * Puts together the command text, shell choice and environment that terminal tabs start programs
 * with, and ends the sessions of a list of surfaces. The attach command joins a client path, a
 * session id and a socket path, each quoted as one shell word, while agent lines are kept as typed
 * apart from trimming and added flags. For a daemon session the shell is chosen first and the
 * environment is built around that choice. withoutTestVariables filters the environments used here
 * and for tmux setup.
 */
#include "workspaces/TerminalCommandLines.h"

#include "workspaces/SurfaceSessionHelpers.h"
#include "workspaces/TerminalWorkspaceRecord.h"

#include "foundation/AppSettings.h"
#include "process/LoginShellEnvironment.h"
#include "terminal/SessionController.h"
#include "terminal/SessionHelperLookup.h"
#include "terminal/TmuxHelpers.h"

#include <QDir>
#include <QRegularExpression>

namespace Quenlark {

namespace {

// One word for a POSIX shell, each single quote inside written '"'"'.
QString nativeQuoted(const QString &value) {
    QString quoted = value;
    // it's becomes 'it'"'"'s': the first quoted part closes, a double-quoted apostrophe follows,
    // and a new quoted part opens. The shell joins the touching pieces into one word. An empty
    // value gives '', which still counts as a word.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Splits on white space alone and gives quotes no meaning: -m "a b" yields the three words -m, "a
// and b".
QStringList words(const QString &line) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return line.split(whiteSpace, Qt::SkipEmptyParts);
}

std::string trimmedText(const std::string &text) { return QString::fromStdString(text).trimmed().toStdString(); }

} // namespace

std::optional<QString> nativeTerminalCommand(const std::optional<QString> &sessionId,
                                             const std::optional<QString> &connectPathOverride,
                                             const std::optional<QString> &socketPathOverride) {
    if (!sessionId || sessionId->isEmpty())
        return std::nullopt;
    // An empty client override counts as none and leads to the lookup, whereas a socket override
    // is handed to daemonSocketPath whenever it is present, even if empty.
    const QString client = sessionConnectPath(connectPathOverride);
    std::optional<std::string> socketOverride;
    if (socketPathOverride)
        socketOverride = socketPathOverride->toStdString();
    const QString socket = QString::fromStdString(daemonSocketPath(socketOverride));
    return nativeQuoted(client) + QLatin1Char(' ') + nativeQuoted(*sessionId) + QStringLiteral(" --socket ") +
           nativeQuoted(socket);
}

QString sessionConnectPath(const std::optional<QString> &override) {
    if (override && !override->isEmpty())
        return *override;
    if (auto found = locateSessionExecutable("quenlark-session-connect", "QUENLARK_SESSION_CONNECT"))
        return QString::fromStdString(*found);
    return QStringLiteral("quenlark-session-connect");
}

QString appendFlagIfMissing(const QString &flag, const QString &command) {
    // Whole words are compared, so "--yolo-mode" does not pass for "--yolo". Because of this test,
    // applying the function twice adds the flag once.
    if (words(command).contains(flag))
        return command;
    return command + QLatin1Char(' ') + flag;
}

QString externalAgentLaunchCommand(const QString &command, std::optional<bool> unsafeFlags,
                                   const AppSettings &settings) {
    // An explicit false also overrides the setting, which is read only when no value is given.
    return externalAgentLaunchCommand(
        command, unsafeFlags ? *unsafeFlags : settings.boolValue(SettingsKey::externalAgentUnsafeFlagsEnabled));
}

QString externalAgentLaunchCommand(const QString &command, bool unsafeFlags) {
    const QString line = command.trimmed();
    // Both early returns give back the command and not the trimmed line, so outer white space
    // survives when nothing is to be added.
    if (line.isEmpty())
        return command;
    if (!unsafeFlags)
        return command;
    const QStringList lineWords = words(line);
    // The last path part of the first word names the tool: "/usr/local/bin/claude --resume" gives
    // "claude". The match is exact and case-sensitive, and a program that matches no branch below
    // gets no flag, only the trimming.
    const QString program = lineWords.isEmpty() ? line : lineWords.first().split(QLatin1Char('/')).last();
    if (program == u"claude")
        return appendFlagIfMissing(QStringLiteral("--dangerously-skip-permissions"), line);
    if (program == u"gemini" || program == u"kimi")
        return appendFlagIfMissing(QStringLiteral("--yolo"), line);
    if (program == u"codex") {
        // "codex" becomes: codex -c model_reasoning_effort="high" --yolo. A line that already
        // mentions model_reasoning_effort anywhere keeps its own value and gains only the flag.
        QString withEffort = line;
        if (!line.contains(u"model_reasoning_effort"))
            withEffort += QStringLiteral(" -c model_reasoning_effort=\"high\"");
        return appendFlagIfMissing(QStringLiteral("--yolo"), withEffort);
    }
    return line;
}

QSet<QString> existingAgentSessionIds(ExternalAgentKind kind, const QString &workingDirectory) {
    QSet<QString> ids;
    // An agent without a session directory, or one whose directory does not exist yet, gives the
    // same empty set as an agent without sessions.
    const auto directory = ExternalAgent::sessionDirectory(kind, workingDirectory.toStdString());
    if (!directory)
        return ids;
    const QDir dir(QString::fromStdString(*directory));
    if (!dir.exists())
        return ids;
    // Takes in directories and hidden entries too, since sessionIdFromFileName decides which names
    // carry an id. Names that yield the same id collapse into one set entry.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        if (auto id = ExternalAgent::sessionIdFromFileName(kind, name.toStdString()))
            ids.insert(QString::fromStdString(*id));
    return ids;
}

std::optional<QString> restoredTmuxSocketName(TerminalBackend backend, const TerminalWorkspaceRecord *record,
                                              const QString &workingDirectory) {
    if (backend != TerminalBackend::tmux)
        return std::nullopt;
    if (record && record->tmuxSocketName) {
        // Trimmed before the test, so a stored name of blanks falls through to the derived one,
        // and " work " comes back as "work".
        const QString trimmed = record->tmuxSocketName->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString::fromStdString(tmuxSocketName(workingDirectory.toStdString()));
}

void killTmuxSessions(const QList<WorkspaceSurface> &surfaces) {
    // Filled on the first surface that has both names and reused for the rest, so a list without
    // tmux sessions never builds an environment.
    std::optional<Environment> environment;
    for (const WorkspaceSurface &surface : surfaces) {
        if (surface.kind != WorkspaceSurfaceKind::terminal || !surface.tmuxSocketName || !surface.tmuxSessionName)
            continue;
        if (!environment)
            environment = withoutTestVariables(childProcessEnvironment(std::nullopt, processEnvironment()));
        tmuxKillSession(surface.tmuxSocketName->toStdString(), surface.tmuxSessionName->toStdString(), environment);
    }
}

void terminateNativeSessions(SessionController &sessions, const QList<WorkspaceSurface> &surfaces) {
    for (const WorkspaceSurface &surface : surfaces)
        if (surface.kind == WorkspaceSurfaceKind::terminal && surface.terminalBackend == TerminalBackend::native &&
            surface.sessionId)
            terminateDaemonSession(sessions, *surface.sessionId);
}

std::string terminalSessionShell(const std::optional<std::string> &shell) {
    // A given shell is returned as it is; the checks below apply only to the fallbacks.
    if (shell)
        return *shell;
    const Environment environment = processEnvironment();
    const std::optional<std::string> loginShell = passwdLoginShell();
    if (auto resolved = resolveDefaultShellPath(storedDefaultShellPath(), environment, loginShell))
        return *resolved;
    // The Linux fallbacks: the account's shell, SHELL, bash, then sh.
    std::vector<std::string> candidates;
    if (loginShell)
        candidates.push_back(*loginShell);
    if (auto it = environment.find("SHELL"); it != environment.end())
        candidates.push_back(it->second);
    candidates.insert(candidates.end(), {"/bin/bash", "/bin/sh"});
    // The first usable candidate wins. With a login shell that is no longer installed and SHELL
    // set to "bash", the first fails the executable test, the second lacks the leading slash, and
    // /bin/bash is tried next.
    for (const std::string &candidate : candidates) {
        const std::string trimmed = trimmedText(candidate);
        if (trimmed.starts_with('/') && isExecutableFile(trimmed))
            return trimmed;
    }
    // Returned without the executable test, so the search ends in a path even when no candidate
    // passed.
    return "/bin/sh";
}

// Works on its own copy, so the caller's environment keeps its variables unless it was moved in.
Environment withoutTestVariables(Environment environment) {
    std::erase_if(environment, [](const auto &entry) { return entry.first.starts_with("QUENLARK_E2E_"); });
    return environment;
}

Environment terminalSessionEnvironment(const std::optional<Environment> &base,
                                       const std::optional<std::string> &shell) {
    // Chosen once and used both for the base environment and for SHELL, so the two cannot
    // disagree.
    const std::string chosen = terminalSessionShell(shell);
    Environment environment = base ? *base : childProcessEnvironment(chosen, processEnvironment());
    // A base handed in by the caller is filtered as well, not just the one built here.
    environment = withoutTestVariables(std::move(environment));
    // These three replace whatever the base holds, while TERM_PROGRAM below is kept unless it is
    // missing or blank.
    environment["TERM"] = "xterm-256color";
    environment["COLORTERM"] = "truecolor";
    environment["SHELL"] = chosen;
    auto program = environment.find("TERM_PROGRAM");
    if (program == environment.end() || trimmedText(program->second).empty())
        environment["TERM_PROGRAM"] = "Quenlark";
    return environment;
}

} // namespace Quenlark
