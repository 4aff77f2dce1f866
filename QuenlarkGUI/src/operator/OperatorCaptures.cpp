/*
 * Turns plain values handed in by the caller into sidebar texts and capture targets, keeping no
 * state of its own. A terminal capture uses two of the functions in turn: terminalCaptureTarget()
 * names the tmux session before the capture, and terminalCaptureMessage() turns its result into a
 * log message afterwards. Both failure paths yield text that can be posted as it is.
 */
#include "operator/OperatorCaptures.h"

#include <QStringList>

namespace Quenlark {

namespace {

QString surfaceLine(const WorkspaceSurface &surface) {
    QString line = QStringLiteral("Surface ") + surface.id.text();
    switch (surface.kind) {
    case WorkspaceSurfaceKind::terminal: return line + QStringLiteral(": terminal ") + surface.title;
    case WorkspaceSurfaceKind::browser:
        return line + QStringLiteral(": browser ") + surface.title + QLatin1Char(' ') +
               surface.browserURLString.value_or(QString());
    case WorkspaceSurfaceKind::markdown:
        return line + QStringLiteral(": markdown ") + surface.title + QLatin1Char(' ') +
               surface.markdownFilePath.value_or(QString());
    }
    // Reached only for a kind outside the three cases; the line then ends after the id.
    return line;
}

} // namespace

QString operatorSnapshotText(const OperatorStateInput &input) {
    QStringList lines{
        QStringLiteral("Route: ") + input.routeTitle,
        QStringLiteral("Quenlark CLI: ") +
            (input.cliAvailable ? QStringLiteral("available") : QStringLiteral("missing")),
        QStringLiteral("Quenlark server: ") +
            (input.isConnected ? QStringLiteral("connected") : QStringLiteral("offline")),
        QStringLiteral("Runs: ") + QString::number(input.runTabCount),
        QStringLiteral("Terminals: ") + QString::number(input.terminalTabs.size()),
    };
    // The count above is the full total while the list stops at four: with 6 tabs the text says
    // "Terminals: 6" and describes the first 4.
    const std::size_t tabs = std::min<std::size_t>(input.terminalTabs.size(), 4);
    for (std::size_t i = 0; i < tabs; ++i) {
        const TerminalWorkspaceRecord &record = input.terminalTabs[i];
        lines << QStringLiteral("Terminal ") + record.title + QStringLiteral(": ") +
                     record.command.value_or(QStringLiteral("shell")) + QStringLiteral(" @ ") +
                     record.workingDirectory.value_or(QStringLiteral("-"));
    }
    // An unset list leaves the section out, while an empty one still prints "Workspace surfaces:
    // 0".
    if (input.shownSurfaces) {
        lines << QStringLiteral("Workspace surfaces: ") + QString::number(input.shownSurfaces->size());
        const qsizetype shown = std::min<qsizetype>(input.shownSurfaces->size(), 6);
        for (qsizetype i = 0; i < shown; ++i)
            lines << surfaceLine(input.shownSurfaces->at(i));
    }
    return lines.join(QLatin1Char('\n'));
}

QString operatorLaunchDirectory(const std::vector<TerminalWorkspaceRecord> &terminalTabs, const QString &clientCwd) {
    // Only the first tab is asked: when it has no folder, the client's is used even if a second
    // tab has one.
    if (!terminalTabs.empty() && terminalTabs.front().workingDirectory)
        return *terminalTabs.front().workingDirectory;
    return clientCwd;
}

QString screenshotFileName(const QDateTime &now, const QUuid &uuid) {
    // Converting to UTC first makes the "Z" true for a local time too. Hyphens stand in the time
    // part because some file systems refuse colons in names.
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) + QLatin1Char('Z');
    // The first eight hex digits of the UUID keep two screenshots of the same second apart.
    const QString suffix = uuid.toString(QUuid::WithoutBraces).left(8).toLower();
    return QStringLiteral("quenlark-gui-screenshot-") + stamp + QLatin1Char('-') + suffix + QStringLiteral(".png");
}

std::expected<TerminalCaptureTarget, QString> terminalCaptureTarget(const std::optional<SurfaceID> &focused,
                                                                    const QHash<SurfaceID, WorkspaceSurface> &surfaces,
                                                                    const QList<WorkspaceSurface> &ordered) {
    std::optional<WorkspaceSurface> chosen;
    // A focused id that is missing from the map, or belongs to a browser or markdown surface, is
    // no error: the search below takes over.
    if (focused) {
        const auto it = surfaces.constFind(*focused);
        if (it != surfaces.constEnd() && it->kind == WorkspaceSurfaceKind::terminal)
            chosen = *it;
    }
    if (!chosen) {
        for (const WorkspaceSurface &surface : ordered)
            if (surface.kind == WorkspaceSurfaceKind::terminal) {
                chosen = surface;
                break;
            }
    }
    // The tmux names are checked after the choice, so a focused terminal without them fails here
    // even if a later terminal has both.
    if (!chosen || !chosen->tmuxSocketName || !chosen->tmuxSessionName)
        return std::unexpected(QString::fromLatin1(OperatorTexts::noTmuxSurface));
    return TerminalCaptureTarget{*chosen->tmuxSocketName, *chosen->tmuxSessionName};
}

OperatorMessageText terminalCaptureMessage(const std::expected<std::string, TmuxControllerError> &result) {
    if (!result)
        return {OperatorMessageRole::system, QString::fromLatin1(OperatorTexts::captureFailed) +
                                                 QString::fromStdString(result.error().errorDescription())};
    const QString text = QString::fromStdString(*result).trimmed();
    // The text is already trimmed, so a pane of nothing but blank lines counts as empty.
    if (text.isEmpty())
        return {OperatorMessageRole::agent, QString::fromLatin1(OperatorTexts::terminalEmpty)};
    return {OperatorMessageRole::agent, text};
}

} // namespace Quenlark
