/*
 * Works out from plain strings what a start was asked to open. startupWorkspacePath reads only the
 * arguments and the environment map it is given, and startupEnvironment makes such a map from the
 * real process. Nothing here checks that a path exists.
 */
#include "launch/StartupPaths.h"

#include <QDir>
#include <QProcessEnvironment>

namespace Quenlark {

// Dropping only the "~" keeps the slash: with home /home/u, "~/work" becomes /home/u/work.
// "~name/work" comes back unchanged.
QString expandTilde(const QString &path) {
    if (path == QStringLiteral("~"))
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

std::optional<QString> startupWorkspacePath(const QStringList &arguments, const StartupEnvironment &environment) {
    if (const auto it = environment.find(QStringLiteral("QUENLARK_OPEN_WORKSPACE"));
        it != environment.end() && !it->second.isEmpty())
        return expandTilde(it->second);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Each argument with a leading dash takes the next one as its value: in "gui -style fusion
        // /work", i goes from 1 to 3 and /work is returned. A dash argument in last place ends the
        // search with no folder.
        if (argument.startsWith(u'-')) {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            ++i;
            continue;
        }
        if (argument == QStringLiteral("YES") || argument == QStringLiteral("NO"))
            continue;
        return expandTilde(argument);
    }
    return std::nullopt;
}

StartupArgumentKind startupArgumentKind(const QString &argument) {
    if (argument.startsWith(QStringLiteral("quenlark-gui:")) || argument.startsWith(QStringLiteral("file:")))
        return StartupArgumentKind::openRequest;
    if (argument.startsWith(QStringLiteral("quenlark-gui:"), Qt::CaseInsensitive))
        return StartupArgumentKind::ignored;
    return StartupArgumentKind::folder;
}

StartupEnvironment startupEnvironment() {
    StartupEnvironment environment;
    const QProcessEnvironment process = QProcessEnvironment::systemEnvironment();
    for (const QString &key : process.keys())
        environment[key] = process.value(key);
    return environment;
}

} // namespace Quenlark
